"""vexmont thin, join, to3d and snap on drawings, through the command as a
user runs it: what each changes, and that nothing else in the drawing does."""

import math

import ezdxf
import numpy as np
import pytest

from host_helpers import new_doc, save_doc


def settings(run_vexmont, section, **values):
    args = []
    for name, value in values.items():
        args += ["--set", f"{name}={value}"]
    done = run_vexmont("settings", section, *args)
    assert done.returncode == 0, done.stderr


def entities(path):
    """Every entity of the model space by handle: its type, its DXF
    attributes, and its vertices for polylines."""
    doc = ezdxf.readfile(str(path))
    out = {}
    for e in doc.modelspace():
        attribs = {k: v for k, v in e.dxf.all_existing_dxf_attribs().items() if k not in ("handle", "owner")}
        vertices = None
        if e.dxftype() == "POLYLINE":
            vertices = [tuple(v.dxf.location) for v in e.vertices]
        elif e.dxftype() == "LWPOLYLINE":
            vertices = [tuple(p) for p in e.get_points("xyseb")]
        out[e.dxf.handle] = (e.dxftype(), attribs, vertices)
    return out


def polyline_points(path, layer):
    doc = ezdxf.readfile(str(path))
    return {
        e.dxf.handle: np.array([tuple(v.dxf.location) for v in e.vertices])
        for e in doc.modelspace().query(f'POLYLINE[layer=="{layer}"]')
    }


def surveyed_lines(count=8, length=45, seed=4):
    rng = np.random.default_rng(seed)
    lines = []
    for k in range(count):
        x = 1_000_000 + np.cumsum(rng.uniform(2, 6, length))
        y = 2_000_000 + 100 * k + np.cumsum(rng.uniform(-2, 2, length))
        z = 200 + np.cumsum(rng.uniform(-0.5, 0.5, length))
        lines.append(np.column_stack([x, y, z]))
    return lines


@pytest.fixture()
def broken_survey(tmp_path):
    """A few hundred pieces of eight survey lines, in a mixed order, some
    drawn backwards, each piece starting on the last vertex of the one
    before; beside them, entities the joining must leave alone."""
    rng = np.random.default_rng(9)
    lines = surveyed_lines()
    pieces = []
    for line in lines:
        a = 0
        while a < len(line) - 1:
            b = min(len(line) - 1, a + int(rng.integers(1, 3)))
            piece = line[a : b + 1]
            pieces.append(piece[::-1] if rng.random() < 0.5 else piece)
            a = b
    doc, msp = new_doc()
    doc.layers.add("LINEWORK", color=1)
    doc.layers.add("OTHER", color=2)
    for k in rng.permutation(len(pieces)):
        msp.add_polyline3d([tuple(p) for p in pieces[k]], dxfattribs={"layer": "LINEWORK", "color": 4, "linetype": "CONTINUOUS"})
    # Left alone: a 3D polyline of another layer that meets a piece's end,
    # points, a flat polyline, a face and a text.
    start = lines[0][0]
    msp.add_polyline3d([tuple(start), tuple(start + [-5, 0, 1])], dxfattribs={"layer": "OTHER"})
    msp.add_point(tuple(lines[1][3]), dxfattribs={"layer": "OTHER"})
    msp.add_lwpolyline([(0, 0), (10, 5)], dxfattribs={"layer": "OTHER"})
    msp.add_3dface([(0, 0, 1), (10, 0, 2), (0, 10, 3)], dxfattribs={"layer": "OTHER"})
    msp.add_text("station 12", dxfattribs={"layer": "OTHER", "insert": (5, 5)})
    return save_doc(doc, tmp_path / "survey.dxf"), lines, len(pieces)


def same_chain(a, b):
    return (a.shape == b.shape and np.array_equal(a, b)) or (a.shape == b.shape and np.array_equal(a, b[::-1]))


def test_join_rebuilds_the_survey_lines_and_changes_nothing_else(run_vexmont, broken_survey, tmp_path):
    path, lines, count = broken_survey
    assert count > 200
    settings(run_vexmont, "joint3d", precis="0.0001", modejonction="0")
    before = entities(path)
    done = run_vexmont("join", path, "--batch", "--layer", "LINEWORK")
    assert done.returncode == 0, done.stderr
    assert f"{count} 3D polylines joined into 8" in done.stdout
    after = entities(path)
    chains = polyline_points(path, "LINEWORK")
    assert len(chains) == len(lines)
    for line in lines:
        assert sum(same_chain(c, line) for c in chains.values()) == 1
    # The joined polylines are pieces that were there, with their layer and
    # properties; the others are gone; everything else is as it was.
    for handle, (kind, attribs, vertices) in after.items():
        assert handle in before
        if handle in chains:
            assert (kind, attribs) == before[handle][:2]
        else:
            assert after[handle] == before[handle]
    erased = set(before) - set(after)
    assert len(erased) == count - len(lines)
    assert all(before[h][1]["layer"] == "LINEWORK" for h in erased)
    assert (tmp_path / "survey.bak").exists()


def test_join_in_a_single_run_leaves_what_the_engine_leaves(run_vexmont, broken_survey, tmp_path):
    path, lines, count = broken_survey
    settings(run_vexmont, "joint3d", precis="0.0001", modejonction="2")
    out = tmp_path / "once.dxf"
    done = run_vexmont("join", path, "--batch", "--layer", "LINEWORK", "--single-run", "-o", out)
    assert done.returncode == 0, done.stderr
    left = polyline_points(out, "LINEWORK")
    assert len(lines) < len(left) < count
    # Mode 2 keeps both vertices of every junction: no vertex is lost.
    assert sum(len(p) for p in left.values()) == sum(len(p) for p in polyline_points(path, "LINEWORK").values())


def test_thin_removes_repeated_vertices_and_leaves_clean_polylines_alone(run_vexmont, tmp_path):
    doc, msp = new_doc()
    noisy = msp.add_polyline3d([(0, 0, 10), (0.00005, 0, 12), (1, 0, 11), (2, 0, 11), (1, 0, 13), (3, 0, 9)])
    square = msp.add_polyline3d([(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1), (0, 0, 1)])
    path = save_doc(doc, tmp_path / "lines.dxf")
    before = entities(path)
    settings(run_vexmont, "epurer", precisepu="0.0001")
    done = run_vexmont("thin", path, "--batch")
    assert done.returncode == 0, done.stderr
    assert "2 vertices removed from 1 of 2 3D polylines" in done.stdout
    after = entities(path)
    assert after[noisy.dxf.handle][2] == [(0, 0, 10), (1, 0, 11), (2, 0, 11), (3, 0, 9)]
    assert after[square.dxf.handle] == before[square.dxf.handle]


def test_snap_moves_vertices_onto_the_first_point_within_the_radius(run_vexmont, tmp_path):
    doc, msp = new_doc()
    line = msp.add_polyline3d([(10.2, 10, 0), (20, 20, 0), (30, 30, 5)], dxfattribs={"layer": "LINES"})
    for p in [(10.3, 10, 101), (10, 10, 100), (30, 30, 5)]:
        msp.add_point(p, dxfattribs={"layer": "PTS"})
    msp.add_blockref("B", (20.1, 20, 50), dxfattribs={"layer": "PTS"})
    doc.blocks.new("B")
    path = save_doc(doc, tmp_path / "snap.dxf")
    settings(run_vexmont, "reposition", points="1", blocs="0", pointsblocs="0", rayrech="0.5")
    done = run_vexmont("snap", path, "--batch", "-o", tmp_path / "points.dxf")
    assert done.returncode == 0, done.stderr
    assert polyline_points(tmp_path / "points.dxf", "LINES")[line.dxf.handle].tolist() == [
        [10, 10, 100], [20, 20, 0], [30, 30, 5]]
    settings(run_vexmont, "reposition", points="0", pointsblocs="1")
    done = run_vexmont("snap", path, "--batch", "-o", tmp_path / "both.dxf")
    assert done.returncode == 0, done.stderr
    assert polyline_points(tmp_path / "both.dxf", "LINES")[line.dxf.handle].tolist() == [
        [10, 10, 100], [20.1, 20, 50], [30, 30, 5]]


def sagitta(points, centre, radius):
    """The largest distance between a chord's middle and the circle."""
    mids = (points[1:, :2] + points[:-1, :2]) / 2
    return float(np.max(radius - np.hypot(mids[:, 0] - centre[0], mids[:, 1] - centre[1])))


def test_to3d_cuts_arcs_within_the_sagitta_at_the_elevation_or_on_the_model(run_vexmont, tmp_path):
    doc, msp = new_doc()
    # A half circle of radius 10 about (10, 0), then a straight.
    msp.add_lwpolyline([(0, 0, 1.0), (20, 0, 0.0), (30, 0, 0.0)], format="xyb",
                       dxfattribs={"layer": "PLAN", "elevation": 50.0})
    # The model: the plane z = 100 + x over the whole area.
    for tri in ([(-20, -20), (40, -20), (40, 20)], [(-20, -20), (40, 20), (-20, 20)]):
        msp.add_3dface([(x, y, 100 + x) for x, y in tri], dxfattribs={"layer": "MNT"})
    path = save_doc(doc, tmp_path / "plan.dxf")
    settings(run_vexmont, "pol2d3d", calque="ROUTE3D", fleche="0.01")
    done = run_vexmont("to3d", path, "--batch", "--layer", "PLAN", "-o", tmp_path / "flat.dxf")
    assert done.returncode == 0, done.stderr
    (flat,) = polyline_points(tmp_path / "flat.dxf", "ROUTE3D").values()
    arc = flat[:-1]
    assert np.allclose(np.hypot(arc[:, 0] - 10, arc[:, 1]), 10)
    assert sagitta(arc, (10, 0), 10) <= 0.01
    # As few chords as the sagitta allows: pi / (2 acos(1 - 0.01 / 10)) chords.
    assert len(arc) - 1 == math.ceil(math.pi / (2 * math.acos(1 - 0.001)))
    assert np.all(flat[:, 2] == 50) and flat[-1].tolist() == [30, 0, 50]
    assert any(k == "LWPOLYLINE" for k, _, _ in entities(tmp_path / "flat.dxf").values()), "the 2D polyline stays"

    done = run_vexmont("to3d", path, "--batch", "--layer", "PLAN", "--faces-layer", "MNT", "-o", tmp_path / "draped.dxf")
    assert done.returncode == 0, done.stderr
    (draped,) = polyline_points(tmp_path / "draped.dxf", "ROUTE3D").values()
    assert np.allclose(draped[:, 2], 100 + draped[:, 0])


def test_to3d_needs_a_layer_and_a_cancelled_dialog_saves_nothing(run_vexmont, tmp_path):
    doc, msp = new_doc()
    msp.add_lwpolyline([(0, 0), (10, 0)], dxfattribs={"layer": "PLAN"})
    path = save_doc(doc, tmp_path / "plan.dxf")
    data = path.read_bytes()
    settings(run_vexmont, "pol2d3d", calque="")
    done = run_vexmont("to3d", path, "--batch")
    # Unattended, the dialog refuses its stored choices: an error, not a cancel.
    assert done.returncode == 1 and "does not accept its stored choices" in done.stderr and "unchanged" in done.stderr
    assert path.read_bytes() == data and not (tmp_path / "plan.bak").exists()


@pytest.mark.parametrize("command", ["thin", "join", "snap"])
def test_a_drawing_without_3d_polylines_is_a_clear_error(run_vexmont, tmp_path, command):
    doc, msp = new_doc()
    msp.add_point((0, 0, 0))
    path = save_doc(doc, tmp_path / "empty.dxf")
    done = run_vexmont(command, path, "--batch")
    assert done.returncode == 1 and "no 3D polyline" in done.stderr and "Traceback" not in done.stderr
