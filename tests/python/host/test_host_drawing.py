"""The drawing model: what the conversations read from a DXF drawing, what
they write into it, and how it is saved."""

import os
import stat

import ezdxf
import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.drawing import Drawing, DrawingError

BLOCK = "STATION"


@pytest.fixture()
def sample(tmp_path):
    """One drawing with every kind of entity the conversations read."""
    doc, msp = new_doc()
    doc.layers.add("TOPO", color=3)
    doc.layers.add("Hidden", color=5).off()
    doc.layers.add("Ice", color=2).freeze()
    blk = doc.blocks.new(BLOCK)
    blk.add_circle((0, 0), 0.5)
    msp.add_point((1, 2, 3), dxfattribs={"layer": "TOPO"})
    msp.add_point((4, 5, 6), dxfattribs={"layer": "topo"})
    msp.add_point((7, 8, 9), dxfattribs={"layer": "OTHER"})
    msp.add_blockref(BLOCK, (10, 11, 12), dxfattribs={"layer": "TOPO"})
    # A block inserted in a plane upside down: its insertion point is in
    # that plane's coordinates (x mirrored).
    msp.add_blockref(BLOCK, (1, 1, 2), dxfattribs={"layer": "TOPO", "extrusion": (0, 0, -1)})
    p3 = msp.add_polyline3d([(0, 0, 1), (5, 0, 2), (5, 5, 3)], close=True, dxfattribs={"layer": "RUP"})
    open3 = msp.add_polyline3d([(0, 0, 1), (9, 9, 4)], dxfattribs={"layer": "rup"})
    lw = msp.add_lwpolyline([(0, 0), (20, 0), (20, 20)], close=True, dxfattribs={"layer": "OUT", "elevation": 7.5})
    p2 = msp.add_polyline2d([(0, 0), (3, 0)], dxfattribs={"layer": "OUT", "elevation": (0, 0, 4.0)})
    face = msp.add_3dface([(0, 0, 1), (1, 0, 2), (0, 1, 3), (0, 1, 3)], dxfattribs={"layer": "MNT"})
    quad = msp.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 1), (0, 2, 1)], dxfattribs={"layer": "MNT"})
    path = save_doc(doc, tmp_path / "sample.dxf")
    handles = {k: e.dxf.handle for k, e in dict(p3=p3, open3=open3, lw=lw, p2=p2, face=face, quad=quad).items()}
    return path, handles


def test_layers_pass_as_triples_with_state_and_frozen_flag(sample):
    d = Drawing.open(sample[0])
    triples = d.layer_triples()
    by_name = {triples[i]: (triples[i + 1], triples[i + 2]) for i in range(0, len(triples), 3)}
    assert by_name["TOPO"] == (3, 0)
    assert by_name["Hidden"] == (-5, 0)  # switched off: negative state
    assert by_name["Ice"] == (2, 1)
    # Layers that only entities name are listed too, once, as a CAD program would.
    assert by_name["OTHER"] == (7, 0) and by_name["RUP"] == (7, 0)
    assert len(triples) % 3 == 0 and len(by_name) == len(triples) // 3


@pytest.mark.parametrize(
    "query, layers, expected",
    [
        ("points", None, [(1, 2, 3), (4, 5, 6), (7, 8, 9)]),
        ("points", ["Topo"], [(1, 2, 3), (4, 5, 6)]),
        ("points", ["NONE"], []),
        ("block_points", None, [(10, 11, 12), (-1, 1, -2)]),
        ("block_points", ["OTHER"], []),
    ],
)
def test_points_and_blocks_by_layer_without_regard_to_case(sample, query, layers, expected):
    got = getattr(Drawing.open(sample[0]), query)(layers)
    assert got.shape == (len(expected), 3)
    np.testing.assert_allclose(got, np.array(expected, dtype=float).reshape(-1, 3))


def test_polylines_keep_kind_closed_flag_handle_and_altitudes(sample):
    path, h = sample
    d = Drawing.open(path)
    lines = {p.handle: p for p in d.polylines()}
    assert set(lines) == {h["p3"], h["open3"], h["lw"], h["p2"]}
    assert (lines[h["p3"]].kind, lines[h["p3"]].closed) == ("3d", True)
    assert (lines[h["open3"]].kind, lines[h["open3"]].closed) == ("3d", False)
    np.testing.assert_allclose(lines[h["p3"]].points, [(0, 0, 1), (5, 0, 2), (5, 5, 3)])
    assert (lines[h["lw"]].kind, lines[h["lw"]].closed) == ("lw", True)
    np.testing.assert_allclose(lines[h["lw"]].points[:, 2], 7.5)
    np.testing.assert_allclose(lines[h["p2"]].points, [(0, 0, 4), (3, 0, 4)])
    break_lines = d.polylines(["rup"], kinds=("3d",))
    assert [p.handle for p in break_lines] == [h["p3"], h["open3"]]
    assert d.polyline(h["lw"].lower()).handle == h["lw"]


@pytest.mark.parametrize("which, message", [("face", "not a polyline"), ("nothing", "no entity")])
def test_a_handle_that_names_no_polyline_is_refused(sample, which, message):
    path, h = sample
    with pytest.raises(DrawingError, match=message):
        Drawing.open(path).polyline(h.get(which, "FFFFF"))


def test_faces_give_their_triangles_in_corner_order(sample):
    path, h = sample
    faces = {f.handle: f for f in Drawing.open(path).faces(["mnt"])}
    tri = faces[h["face"]].triangles()
    assert len(tri) == 1
    np.testing.assert_allclose(tri[0], [(0, 0, 1), (1, 0, 2), (0, 1, 3)])
    quad = faces[h["quad"]].triangles()
    np.testing.assert_allclose(quad[0], [(0, 0, 0), (2, 0, 0), (2, 2, 1)])
    np.testing.assert_allclose(quad[1], [(0, 0, 0), (2, 2, 1), (0, 2, 1)])


def test_written_entities_come_back_with_layer_colour_and_width(tmp_path):
    target = tmp_path / "out.dxf"
    d = Drawing.new(target)
    d.add_face([(0, 0, 1), (1, 0, 2), (0, 1, 3)], "MNT", colour=0)
    d.add_polyline([(0, 0, 5), (1, 1, 5), (2, 0, 5)], "CN", colour=256, width=0.25, closed=True)
    d.add_polyline([(0, 0, 1), (1, 1, 2)], "RUP3D", colour=3, kind="3d")
    d.add_spline([(0, 0, 5), (1, 1, 5), (2, 0, 5), (3, 1, 5)], "SPL", colour=4)
    d.save()
    msp = ezdxf.readfile(target).modelspace()
    face, lw, p3, spline = list(msp)
    assert face.dxftype() == "3DFACE" and face.dxf.layer == "MNT" and face.dxf.color == 256  # the layer's colour
    assert [tuple(face.dxf.get(f"vtx{i}")) for i in range(4)] == [(0, 0, 1), (1, 0, 2), (0, 1, 3), (0, 1, 3)]
    assert lw.dxftype() == "LWPOLYLINE" and lw.closed and lw.dxf.color == 0  # the block's colour
    # The width is a lineweight (0.25 mm), given to the layer the polyline made.
    assert (lw.dxf.layer, lw.dxf.elevation, lw.dxf.const_width, lw.dxf.lineweight) == ("CN", 5.0, 0.0, -1)
    assert [tuple(v) for v in lw.get_points("xy")] == [(0, 0), (1, 1), (2, 0)]
    # A colour drawn on a new layer becomes the layer's; the entity is BYLAYER.
    assert p3.dxftype() == "POLYLINE" and p3.is_3d_polyline and p3.dxf.color == 256
    assert [tuple(v) for v in p3.points()] == [(0, 0, 1), (1, 1, 2)]
    assert spline.dxftype() == "SPLINE" and spline.dxf.color == 256 and len(spline.fit_points) == 4
    layers = {layer.dxf.name: layer for layer in ezdxf.readfile(target).layers}
    assert {"MNT", "CN", "RUP3D", "SPL"} <= set(layers)
    assert [(layers[n].dxf.color, layers[n].dxf.lineweight) for n in ("MNT", "CN", "RUP3D", "SPL")] == [
        (7, -3), (7, 25), (3, -3), (4, -3)]


def test_an_r12_drawing_gets_flat_polylines_it_can_hold(tmp_path):
    doc, _ = new_doc("R12")
    path = save_doc(doc, tmp_path / "old.dxf")
    d = Drawing.open(path)
    d.add_polyline([(0, 0, 5), (1, 1, 5)], "CN", colour=2, width=0.5)
    with pytest.raises(DrawingError, match="R12"):
        d.add_spline([(0, 0, 5), (1, 1, 5), (2, 0, 5)], "CN")
    d.save()
    (line,) = ezdxf.readfile(path).modelspace()
    assert line.dxftype() == "POLYLINE" and line.is_2d_polyline
    assert line.dxf.elevation[2] == 5.0 and line.dxf.default_start_width == 0.5


def test_a_flat_polyline_refuses_vertices_at_different_altitudes(tmp_path):
    with pytest.raises(ValueError, match="one altitude"):
        Drawing.new(tmp_path / "x.dxf").add_polyline([(0, 0, 5), (1, 1, 6)], "CN")


def test_erasing_a_layer_removes_its_entities_only(sample):
    path, h = sample
    d = Drawing.open(path)
    assert d.erase_layer("topo") == 4  # both spellings of the layer, points and blocks
    d.save()
    again = Drawing.open(path)
    assert len(again.points()) == 1 and len(again.block_points()) == 0
    assert len(again.polylines()) == 4 and len(again.faces()) == 2


def _files(folder):
    return sorted(p.name for p in folder.iterdir())


def test_saving_replaces_the_file_and_keeps_the_previous_one(sample):
    path, _ = sample
    original = path.read_bytes()
    os.chmod(path, 0o640)
    d = Drawing.open(path)
    d.add_face([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "NEW")
    saved, backup = d.save()
    assert (saved, backup) == (path, path.with_suffix(".bak"))
    assert backup.read_bytes() == original
    assert len(Drawing.open(path).faces(["NEW"])) == 1
    assert stat.S_IMODE(path.stat().st_mode) == 0o640
    assert _files(path.parent) == ["sample.bak", "sample.dxf"]  # no temporary file left
    # A second save keeps the version just replaced.
    second = path.read_bytes()
    Drawing.open(path).save()
    assert backup.read_bytes() == second


def test_saving_elsewhere_leaves_the_original_alone(sample, tmp_path):
    path, _ = sample
    original = path.read_bytes()
    out = tmp_path / "copy.dxf"
    saved, backup = Drawing.open(path).save(out)
    assert (saved, backup) == (out, None)
    assert path.read_bytes() == original and len(Drawing.open(out).faces()) == 2


DAMAGED = {
    "cut in half": lambda good: good[: len(good) // 2],
    "not a drawing": lambda good: b"hello\nthis is a letter\n",
    "binary junk": lambda good: bytes(range(256)) * 20,
    "empty": lambda good: b"",
    "bad number": lambda good: good.replace(b"AcDbPoint\n 10\n1.0", b"AcDbPoint\n 10\nabc", 1),
    "no end of file": lambda good: good[: good.rindex(b"EOF")],
}


@pytest.mark.parametrize("damage", list(DAMAGED))
def test_a_damaged_drawing_is_a_clear_error_and_stays_as_it_is(tmp_path, damage):
    doc, msp = new_doc()
    msp.add_point((1, 2, 3))
    good = save_doc(doc, tmp_path / "good.dxf").read_bytes()
    bad = DAMAGED[damage](good)
    assert bad != good
    path = tmp_path / "survey.dxf"
    path.write_bytes(bad)
    with pytest.raises(DrawingError) as info:
        Drawing.open(path)
    assert str(path) in str(info.value) and ("damaged" in str(info.value) or "not a DXF" in str(info.value))
    assert path.read_bytes() == bad and _files(tmp_path) == ["good.dxf", "survey.dxf"]


@pytest.mark.parametrize("name, message", [("missing.dxf", "no such drawing"), (".", "is a folder")])
def test_a_drawing_that_is_not_there_is_a_clear_error(tmp_path, name, message):
    with pytest.raises(DrawingError, match=message):
        Drawing.open(tmp_path / name)


@pytest.fixture()
def read_only(request):
    made = []

    def mark(path):
        os.chmod(path, stat.S_IMODE(path.stat().st_mode) & ~0o222)
        made.append(path)

    yield mark
    for path in made:
        os.chmod(path, stat.S_IMODE(path.stat().st_mode) | 0o200)


@pytest.mark.parametrize("what", ["file", "folder"])
def test_a_read_only_target_is_refused_and_nothing_changes(sample, read_only, what):
    path, _ = sample
    original = path.read_bytes()
    d = Drawing.open(path)
    d.add_face([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "NEW")
    read_only(path if what == "file" else path.parent)
    with pytest.raises(DrawingError, match="read-only") as info:
        d.save()
    assert "not saved" in str(info.value)
    assert path.read_bytes() == original and _files(path.parent) == ["sample.dxf"]


def test_a_failure_while_writing_leaves_the_drawing_whole(sample, monkeypatch):
    path, _ = sample
    original = path.read_bytes()
    d = Drawing.open(path)
    d.add_face([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "NEW")

    def disk_full(stream, fmt="asc"):
        stream.write("  0\nSECTION\n")
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(d.doc, "write", disk_full)
    with pytest.raises(DrawingError, match="No space left") as info:
        d.save()
    assert "unchanged" in str(info.value)
    assert path.read_bytes() == original and _files(path.parent) == ["sample.dxf"]


def test_a_missing_target_folder_is_a_clear_error(sample, tmp_path):
    with pytest.raises(DrawingError, match="cannot write in"):
        Drawing.open(sample[0]).save(tmp_path / "nowhere" / "x.dxf")
