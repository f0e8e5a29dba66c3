"""End to end with the engine: drawings made here, triangulated and
contoured by the engine's own commands. These tests skip, one by one, while
the engine in use answers a command it needs as not implemented."""

import numpy as np
import pytest

from host_helpers import new_doc, save_doc, survey_points
from vexmont_host import EngineFailure, EngineUnavailable
from vexmont_host.conversations import contours, triangulate
from vexmont_host.drawing import Drawing
from vexmont_host.settings import PRODUCT_KEY


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


def points_only(store, layer="MNT"):
    put(
        store, "triangulation",
        cbSelPoints=1, points=1, blocs=0, pointsblocs=0, cbFiltCalqPoints=1, edCalqPoints="TOPO",
        cbSelRup=0, cbFiltCalqRup=0, edCalqRup="", cbUseCont=0, cbUseTrous=0,
        edCalqTri=layer, cbDelCalq=1, cbRapport=0,
    )


def contour_model(store, **changes):
    values = dict(modele="HostTest", entpol=1, entpollis=0, entspl=0, lisimp=1, lispl=0, liint=0,
                  lidens=8, simplify=0, filtalt=0, effcalq=1)
    values.update(changes)
    put(store, "courbes", **values)
    store.write(PRODUCT_KEY + "\\courbes\\modeles", "HostTest",
                "1|5.000|CN5|1|0.000|0|2.000|CN2|2|0.000|1|1.000|CN1|3|0.100|" + "0|1.000|cdn|4|0.000|" * 2)


def running(call):
    try:
        return call()
    except EngineUnavailable as e:
        pytest.skip(f"the engine lacks a command: {e}")


@pytest.fixture()
def site(tmp_path):
    doc, msp = new_doc()
    doc.layers.add("TOPO", color=3)
    for p in survey_points():
        msp.add_point(tuple(p), dxfattribs={"layer": "TOPO"})
    msp.add_point((500, 500, 0), dxfattribs={"layer": "ELSEWHERE"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)], dxfattribs={"layer": "MNT"})  # an old model
    return save_doc(doc, tmp_path / "site.dxf")


def test_the_faces_drawn_are_the_engines_triangles(site, session, store, eng, needs_engine, tmp_path):
    needs_engine(111)
    points_only(store)
    r = running(lambda: triangulate(site, session=session))

    # The same points straight to the engine, as a reference.
    eng.lance("111")
    eng.AXPoints = survey_points().ravel()
    eng.lance("113")
    eng.AXData = [str(tmp_path / "reference")]
    eng.lance("116")
    expected = np.asarray(eng.AXPoints).reshape(-1, 3, 3)
    assert eng.resultat == len(expected) == r.triangles > 0

    faces = Drawing.open(site).faces()
    assert {f.layer for f in faces} == {"MNT"} and len(faces) == len(expected)
    for face, triangle in zip(faces, expected):
        (corners,) = face.triangles()
        np.testing.assert_array_equal(corners, triangle)
        a, b, c = corners[:, :2]
        assert np.cross(b - a, c - a) > 0  # counter-clockwise in plan
    assert site.with_name("site_log.txt").is_file()
    assert site.with_suffix(".bak").is_file()


def _altitude(triangles, x, y):
    """The model's altitude at (x, y): the first triangle that holds it."""
    for t in triangles:
        (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = t
        det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
        l1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / det
        l2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / det
        l3 = 1 - l1 - l2
        if min(l1, l2, l3) >= -1e-9:
            return l1 * z1 + l2 * z2 + l3 * z3
    raise AssertionError(f"({x}, {y}) is outside the model")


def test_contours_lie_on_the_model_at_their_levels(site, session, store, needs_engine):
    needs_engine(111, 183)
    points_only(store)
    running(lambda: triangulate(site, session=session))
    contour_model(store)
    r = running(lambda: contours(site, faces_layer="MNT", session=session))

    model = [t for f in Drawing.open(site).faces(["MNT"]) for t in f.triangles()]
    msp = Drawing.open(site).msp
    seen = {}
    layers = Drawing.open(site).doc.layers
    # Each order's layer takes its colour and lineweight (0.1 mm: 9); the lines are BYLAYER.
    for layer, interval, colour, weight in (("CN5", 5.0, 1, -3), ("CN1", 1.0, 3, 9)):
        lines = [e for e in msp if e.dxf.layer == layer]
        assert lines, layer
        assert (layers.get(layer).dxf.color, layers.get(layer).dxf.lineweight) == (colour, weight)
        for line in lines:
            assert (line.dxftype(), line.dxf.color, line.dxf.const_width, line.dxf.lineweight) == (
                "LWPOLYLINE", 256, 0.0, -1)
            z = line.dxf.elevation
            assert abs(z / interval - round(z / interval)) * interval <= 1e-9
            for x, y in line.get_points("xy"):
                assert abs(_altitude(model, x, y) - z) <= 1e-9
            seen.setdefault(layer, set()).add(round(z, 6))
    # Each level is drawn once, by the coarsest order that has it.
    assert not seen["CN5"] & seen["CN1"]
    assert [(o.layer, o.lines) for o in r.orders] == [
        ("CN5", len([e for e in msp if e.dxf.layer == "CN5"])),
        ("CN1", len([e for e in msp if e.dxf.layer == "CN1"])),
    ]


def test_the_model_layer_comes_from_the_model_selection(site, session, store, needs_engine):
    needs_engine(111, 183)
    points_only(store, layer="TIN")
    running(lambda: triangulate(site, session=session))
    put(store, "selectionmnt", calque1="TIN", selec=0)
    contour_model(store)
    r = running(lambda: contours(site, session=session))
    assert r.faces_layer == "TIN" and r.lines > 0


def test_points_on_one_line_are_reported_and_the_drawing_is_left_alone(tmp_path, session, store, needs_engine):
    needs_engine(111)
    doc, msp = new_doc()
    for k in range(6):
        msp.add_point((10.0 * k, 5.0 * k, 100.0 + k), dxfattribs={"layer": "TOPO"})
    path = save_doc(doc, tmp_path / "line.dxf")
    before = path.read_bytes()
    points_only(store)
    with pytest.raises(EngineFailure, match="704"):
        running(lambda: triangulate(path, session=session))
    assert path.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["line.dxf"]


@pytest.mark.parametrize("dialogs", ["--batch", "answers"])
def test_a_refused_triangulation_says_the_engines_own_message(tmp_path, store, run_vexmont, needs_engine, dialogs):
    needs_engine(111)
    doc, msp = new_doc()
    for p in [(0, 0, 1), (10, 0, 2), (0, 10, 3), (10, 10, 4), (2e9, 5, 5)]:
        msp.add_point(p, dxfattribs={"layer": "TOPO"})
    path = save_doc(doc, tmp_path / "far.dxf")
    before = path.read_bytes()
    points_only(store)
    if dialogs == "answers":
        # The message is answered by the script, as a user would in its
        # window: the host hears nothing of it.
        script = tmp_path / "answers.json"
        script.write_text('[{"form": "frmTriangule", "actions": [{"click": "btAppliquer"}]}, {"message": 1}]')
        dialogs = ["--answers", script]
    else:
        dialogs = [dialogs]
    done = run_vexmont("--lang", "en", "triangulate", path, *dialogs)
    assert done.returncode == 1, done.stderr
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1, done.stderr
    assert lines[0].startswith("vexmont: Some coordinates or altitudes exceed 1e9 in absolute value")
    assert "(engine message 716)" in lines[0] and "x 2000000000, y 5, z 5" in lines[0]
    assert "706" not in done.stderr
    assert path.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["answers.json", "far.dxf"][dialogs[0] == "--batch":]


def test_the_command_runs_the_whole_job_in_batch(site, store, eng, run_vexmont, needs_engine):
    needs_engine(111, 183)
    points_only(store)
    contour_model(store)
    done = run_vexmont("triangulate", site, "--batch")
    if done.returncode == 4:
        pytest.skip(done.stderr)
    assert done.returncode == 0, done.stderr
    assert "triangles on layer MNT" in done.stdout and "site_log.txt" in done.stdout
    done = run_vexmont("contours", site, "--batch", "--faces-layer", "MNT")
    if done.returncode == 4:
        pytest.skip(done.stderr)
    assert done.returncode == 0, done.stderr
    assert "contour lines of model 'HostTest'" in done.stdout
    png = site.with_suffix(".png")
    assert run_vexmont("render", site, "-o", png, "--dpi", "30").returncode == 0 and png.stat().st_size > 0
