"""The vexmont command as a surveyor drives it: plain options, safe re-runs,
checks on the data, and the plan picture."""

import numpy as np
import pytest

from host_helpers import new_doc, save_doc, survey_points
from vexmont_host.drawing import Drawing

BASE = ["--batch", "--layer", "TIN", "--points-layer", "PTS", "--breaklines-layer", "RUP"]


@pytest.fixture()
def survey(tmp_path):
    doc, msp = new_doc()
    for p in survey_points(10):
        msp.add_point(tuple(p), dxfattribs={"layer": "PTS"})
    return save_doc(doc, tmp_path / "survey.dxf")


def faces_on(path, layer):
    return [f for f in Drawing.open(path).faces([layer])]


def test_a_second_run_is_refused_unless_told_to_replace_or_append(run_vexmont, survey):
    assert run_vexmont("settings", "triangulation", "--set", "cbDelCalq=0").returncode == 0
    first = run_vexmont("triangulate", survey, *BASE)
    assert first.returncode == 0, first.stderr
    n = len(faces_on(survey, "TIN"))
    assert n > 100
    before = survey.read_bytes()
    again = run_vexmont("triangulate", survey, *BASE)
    assert again.returncode == 1
    assert "layer TIN" in again.stderr and "--replace" in again.stderr and "--append" in again.stderr
    assert survey.read_bytes() == before
    assert run_vexmont("triangulate", survey, *BASE, "--replace").returncode == 0
    assert len(faces_on(survey, "TIN")) == n
    assert run_vexmont("triangulate", survey, *BASE, "--append").returncode == 0
    assert len(faces_on(survey, "TIN")) == 2 * n


def test_the_interval_option_reaches_the_contours_each_order_on_its_layer(run_vexmont, survey):
    assert run_vexmont("triangulate", survey, *BASE, "--replace").returncode == 0
    done = run_vexmont("contours", survey, "--batch", "--faces-layer", "TIN", "--interval", "2", "--minor", "0.5",
                       "--smooth", "none")
    assert done.returncode == 0, done.stderr
    d = Drawing.open(survey)
    index = d.polylines(["CN_INDEX"])
    minor = d.polylines(["CN_MINOR"])
    assert index and minor
    for lines, step in ((index, 2.0), (minor, 0.5)):
        for line in lines:
            level = line.points[0][2]
            assert abs(level / step - round(level / step)) < 1e-9
    # every line once, by the coarsest order it belongs to
    assert not {round(l.points[0][2], 6) for l in index} & {round(l.points[0][2], 6) for l in minor}
    refused = run_vexmont("contours", survey, "--batch", "--faces-layer", "TIN", "--interval", "2", "--minor", "3")
    assert refused.returncode == 1 and "below --interval" in refused.stderr


def test_a_point_far_from_its_neighbours_is_reported_and_z_range_leaves_it_out(run_vexmont, tmp_path):
    doc, msp = new_doc()
    pts = survey_points(10)
    pts[37, 2] = 0.0  # a shot recorded without its altitude
    for p in pts:
        msp.add_point(tuple(p), dxfattribs={"layer": "PTS"})
    path = save_doc(doc, tmp_path / "s.dxf")
    done = run_vexmont("triangulate", path, *BASE)
    assert done.returncode == 0, done.stderr
    assert "1 points are far from the altitude of their neighbours" in done.stderr
    assert f"z {0:.2f}" in done.stderr and "--z-range" in done.stderr
    done = run_vexmont("triangulate", path, *BASE, "--replace", "--z-range", "50,200")
    assert done.returncode == 0, done.stderr
    assert "1 points outside the altitudes 50 to 200 are left out" in done.stderr
    assert "far from" not in done.stderr
    corners = np.array([f.corners for f in faces_on(path, "TIN")])
    assert corners[:, :, 2].min() > 50
    assert "altitudes" in done.stdout and "plan area" in done.stdout


def test_flat_polylines_with_an_elevation_are_break_lines(run_vexmont, tmp_path):
    doc, msp = new_doc()
    for p in survey_points(6):
        msp.add_point(tuple(p), dxfattribs={"layer": "PTS"})
    # a digitised contour across the survey, at its elevation
    msp.add_lwpolyline([(5, 25), (25, 26.5), (45, 25)], dxfattribs={"layer": "RUP", "elevation": 104.0})
    path = save_doc(doc, tmp_path / "s.dxf")
    done = run_vexmont("triangulate", path, *BASE)
    assert done.returncode == 0, done.stderr
    assert "1 2D polylines are used as break lines" in done.stderr
    corners = np.array([f.corners for f in faces_on(path, "TIN")]).reshape(-1, 3)
    assert any(np.allclose(c, (25, 26.5, 104.0)) for c in corners)


def test_nothing_to_triangulate_names_what_was_looked_for_and_the_layers(run_vexmont, tmp_path):
    doc, msp = new_doc()
    msp.add_point((0, 0, 1), dxfattribs={"layer": "ELSEWHERE"})
    path = save_doc(doc, tmp_path / "s.dxf")
    done = run_vexmont("triangulate", path, *BASE)
    assert done.returncode == 1
    assert "POINTs on PTS" in done.stderr and "polylines on RUP" in done.stderr and "ELSEWHERE" in done.stderr


def test_hole_marks_are_not_survey_points(run_vexmont, tmp_path):
    doc, msp = new_doc()
    for p in survey_points(8):
        msp.add_point(tuple(p), dxfattribs={"layer": "PTS"})
    msp.add_point((33.3, 33.3, 0.0), dxfattribs={"layer": "HOLES"})  # a hole's mark, read with the points
    path = save_doc(doc, tmp_path / "s.dxf")
    done = run_vexmont("triangulate", path, "--batch", "--layer", "TIN", "--points-layer", "*", "--hole-layer", "HOLES")
    assert done.returncode == 0, done.stderr
    assert "1 hole marks of layer HOLES are not used as survey points" in done.stderr
    corners = np.array([f.corners for f in faces_on(path, "TIN")]).reshape(-1, 3)
    assert not any(np.allclose(c[:2], (33.3, 33.3)) for c in corners)


def test_a_plan_with_a_layer_that_does_not_exist_is_refused(run_vexmont, survey, tmp_path):
    done = run_vexmont("render", survey, "-o", tmp_path / "p.png", "--layers", "PTS,NOPE")
    assert done.returncode == 1 and "no layer NOPE" in done.stderr and "PTS" in done.stderr
    assert not (tmp_path / "p.png").exists()


def test_a_plan_with_shading_and_labels(run_vexmont, survey, tmp_path):
    assert run_vexmont("triangulate", survey, *BASE).returncode == 0
    assert run_vexmont("contours", survey, "--batch", "--faces-layer", "TIN", "--interval", "2", "--minor", "1").returncode == 0
    out = tmp_path / "plan.png"
    done = run_vexmont("render", survey, "-o", out, "--shade", "hill", "--title", "Survey 12")
    assert done.returncode == 0, done.stderr
    from PIL import Image

    with Image.open(out) as img:
        assert img.size[0] > 1000
        colours = img.convert("RGB").getcolors(1 << 20)
    assert len(colours) > 500  # a filled, shaded model, not lines on white


@pytest.mark.parametrize(
    "section, setting, stored, refused",
    [
        ("triangulation", "cbUseCont=yes", ("cbUseCont", "1"), None),
        ("triangulation", "cbUseCont=off", ("cbUseCont", "0"), None),
        ("triangulation", "cbUseCont=maybe", None, "on or off: give 1 or 0"),
        ("contours", "minalt=12.5", ("minalt", "12.500"), None),
        ("contours", "minalt=abc", None, "is a number"),
        ("contours", "lidens=2.5", None, "whole number"),
        ("contours", "lidens=12", ("lidens", "12"), None),
    ],
)
def test_settings_are_checked_when_set_and_sections_have_english_names(run_vexmont, section, setting, stored, refused):
    done = run_vexmont("settings", section, "--set", setting)
    if refused:
        assert done.returncode == 1 and refused in done.stderr
        return
    assert done.returncode == 0, done.stderr
    assert list(stored) in [line.split() for line in done.stdout.splitlines()]


def test_max_edge_keeps_long_triangles_off_a_concave_edge(run_vexmont, tmp_path):
    # A C-shaped survey: the hull bridges the notch with long thin triangles.
    doc, msp = new_doc()
    rng = np.random.default_rng(3)
    for x, y in rng.uniform(0, 100, (1500, 2)):
        if 30 < x < 70 and y > 25:
            continue
        msp.add_point((x, y, 100 + 0.1 * x + 0.05 * y), dxfattribs={"layer": "PTS"})
    path = save_doc(doc, tmp_path / "c.dxf")

    def boundary_edges():
        corners = np.array([f.corners[:3, :2] for f in faces_on(path, "TIN")])
        count = {}
        for t in corners:
            for k in range(3):
                a, b = tuple(t[k]), tuple(t[(k + 1) % 3])
                key = (min(a, b), max(a, b))
                count[key] = count.get(key, 0) + 1
        return [np.hypot(a[0] - b[0], a[1] - b[1]) for (a, b), c in count.items() if c == 1]

    assert run_vexmont("triangulate", path, *BASE, "--replace").returncode == 0
    assert max(boundary_edges()) > 30  # the notch is bridged
    done = run_vexmont("triangulate", path, *BASE, "--replace", "--max-edge", "8")
    assert done.returncode == 0, done.stderr
    assert "dug to 8" in done.stderr
    assert max(boundary_edges()) <= 8 + 1e-9
