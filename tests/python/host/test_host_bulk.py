"""Large drawings: the points and faces the native scanner keeps as text
read as ezdxf reads them, and the drawing saved from them is the one ezdxf
would write (every other entity kept, handles unique)."""

import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host import bulk
from vexmont_host.drawing import Drawing

pytestmark = pytest.mark.skipif(bulk.scan_dxf_entities is None, reason="the native module is not built")


@pytest.fixture()
def mixed(tmp_path):
    """Points and faces on several layers, between other entities; one point
    with an extension dictionary, a quad face, a face in a colour."""
    doc, msp = new_doc()
    rng = np.random.default_rng(3)
    for k, p in enumerate(rng.uniform(0, 100, (40, 3))):
        msp.add_point(tuple(p), dxfattribs={"layer": "TOPO" if k % 3 else "Other"})
        if k == 7:
            msp.add_lwpolyline([(0, 0), (10, 5)], dxfattribs={"layer": "RUP", "elevation": 3.0})
    special = msp.add_point((1.5, 2.5, 3.5), dxfattribs={"layer": "TOPO"})
    special.new_extension_dict()
    for k, t in enumerate(rng.uniform(0, 100, (25, 3, 3))):
        msp.add_3dface([*t, t[2]], dxfattribs={"layer": "MNT" if k % 4 else "mnt2", "color": 1 if k == 3 else 256})
    msp.add_3dface([(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4)], dxfattribs={"layer": "MNT"})
    msp.add_text("note", dxfattribs={"layer": "TXT", "insert": (5, 5)})
    msp.add_point((9.0, 9.0, 9.0), dxfattribs={"layer": "NOT_IN_TABLE"})
    doc.layers.remove("NOT_IN_TABLE") if "NOT_IN_TABLE" in doc.layers else None
    return save_doc(doc, tmp_path / "mixed.dxf")


def rows(a):
    """The rows of (n, k) in sorted order."""
    return sorted(map(tuple, np.asarray(a, dtype=float).reshape(-1, 3).tolist()))


def test_points_faces_and_layers_read_as_ezdxf_reads_them(mixed):
    fast, plain = bulk.BulkDrawing.open(mixed), Drawing.open(mixed)
    assert isinstance(fast, bulk.BulkDrawing)
    for layers in (None, ["TOPO"], ["other", "NOT_IN_TABLE"], ["nothing"]):
        assert rows(fast.points(layers)) == rows(plain.points(layers))
    for layers in (None, ["MNT"], ["MNT2"]):
        expected = [t for f in plain.faces(layers) for t in f.triangles()]
        got = bulk.face_triangles(fast, layers)
        assert np.array_equal(got, np.asarray(expected).reshape(-1, 3, 3))
        assert [f.layer for f in fast.faces(layers)] == [f.layer for f in plain.faces(layers)]
    assert sorted(l.name for l in fast.layers()) == sorted(l.name for l in plain.layers())
    assert bulk.count_on_layer(fast, "mnt") == 19


def test_a_saved_drawing_keeps_everything_and_its_handles_stay_unique(mixed, tmp_path):
    import ezdxf

    fast = bulk.BulkDrawing.open(mixed)
    assert fast.erase_layer("mnt2") == 7
    new = np.arange(27, dtype=float).reshape(3, 3, 3) + 0.125
    bulk.add_faces(fast, new, "NEW", colour=5)
    fast.add_polyline([(0, 0, 2), (1, 1, 2)], "LINES")
    out = tmp_path / "out.dxf"
    fast.save(out)

    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.errors and not auditor.fixes
    msp = doc.modelspace()
    handles = [int(e.dxf.handle, 16) for e in msp]
    assert len(handles) == len(set(handles)) and int(doc.header["$HANDSEED"], 16) > max(handles)
    plain = Drawing.open(mixed)
    kinds = lambda d: sorted((e.dxftype(), e.dxf.layer) for e in d)
    expected = [k for k in kinds(plain.msp) if k[1] != "mnt2"] + [("3DFACE", "NEW")] * 3 + [("LWPOLYLINE", "LINES")]
    assert kinds(msp) == sorted(expected)
    again = Drawing(doc, out)
    got = np.array([t for f in again.faces(["NEW"]) for t in f.triangles()])
    # The new layer takes the faces' colour; they follow it.
    assert np.array_equal(got, new) and all(e.dxf.color == 256 for e in msp.query("3DFACE[layer=='NEW']"))
    assert doc.layers.get("NEW").dxf.color == 5
    assert msp.query("3DFACE[color==1]")[0].dxf.layer == "MNT"
    assert rows(again.points()) == rows(plain.points())
    # The point with its dictionary, and the quad, as they were.
    assert len(doc.modelspace().query("POINT[layer=='TOPO']")) == len(plain.msp.query("POINT[layer=='TOPO']"))
    # And read again by the scanner, the same.
    twice = bulk.BulkDrawing.open(out)
    assert np.array_equal(bulk.face_triangles(twice, ["NEW"]), new)


def test_a_record_of_no_known_type_has_no_layer_and_is_passed_over(mixed, tmp_path):
    # A group code damaged into 0 starts a record whose type is a number.
    data = mixed.read_bytes()
    assert b" 38\n3.0\n" in data
    damaged = tmp_path / "damaged.dxf"
    damaged.write_bytes(data.replace(b" 38\n3.0\n", b"  0\n3.0\n", 1))
    plain = Drawing.open(damaged)
    fast = bulk.BulkDrawing.open(damaged, lines=True)
    assert sorted(layer.name for layer in fast.layers()) == sorted(layer.name for layer in plain.layers())
    assert "TOPO" in {layer.name for layer in fast.layers()}


def test_drawings_the_scanner_does_not_read_go_to_ezdxf(tmp_path):
    doc, msp = new_doc("R12")
    msp.add_point((1, 2, 3))
    path = save_doc(doc, tmp_path / "old.dxf")
    d = bulk.BulkDrawing.open(path)
    assert type(d) is Drawing and d.points().tolist() == [[1, 2, 3]]
    doc, msp = new_doc()
    msp.add_line((0, 0), (1, 1))
    path = save_doc(doc, tmp_path / "lines.dxf")
    assert type(bulk.BulkDrawing.open(path)) is Drawing


def test_a_damaged_number_is_reported_as_ezdxf_reports_it(tmp_path):
    from vexmont_host.drawing import DrawingError

    doc, msp = new_doc()
    msp.add_point((1.2578125, 2, 3), dxfattribs={"layer": "TOPO"})
    msp.add_point((4, 5, 6), dxfattribs={"layer": "TOPO"})
    path = save_doc(doc, tmp_path / "bad.dxf")
    path.write_text(path.read_text().replace("\n1.2578125\n", "\n1.25x78125\n"))
    with pytest.raises(DrawingError, match="damaged") as plain:
        Drawing.open(path)
    with pytest.raises(DrawingError) as fast:
        bulk.BulkDrawing.open(path)
    assert str(fast.value) == str(plain.value)


@pytest.fixture()
def lined(tmp_path):
    """Flat polylines the scanner keeps (plain, closed, at an elevation, of a
    constant width, a lineweight, a colour) and others it must leave to
    ezdxf (an arc, widths per vertex, drawn upside down, dashed, with a
    dictionary, a true colour), between points and faces."""
    doc, msp = new_doc()
    doc.layers.add("CN", color=3, lineweight=35)
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")
    msp.add_point((1, 2, 3), dxfattribs={"layer": "TOPO"})
    kept = [
        msp.add_lwpolyline([(0, 0), (10, 5), (20, 0)], dxfattribs={"layer": "CN", "elevation": 100.0}),
        msp.add_lwpolyline([(0, 0), (5, 0), (5, 5)], close=True, dxfattribs={"layer": "CN", "color": 1}),
        msp.add_lwpolyline([(1.125, -3.5), (2, 2)], dxfattribs={"layer": "cn", "const_width": 0.5,
                                                                "lineweight": 50}),
        msp.add_lwpolyline([(7, 7), (8, 8)], dxfattribs={"layer": "OTHER", "linetype": "Continuous"}),
    ]
    msp.add_3dface([(0, 0, 1), (1, 0, 1), (0, 1, 1), (0, 1, 1)], dxfattribs={"layer": "MNT"})
    left = [
        msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0)], format="xyseb", dxfattribs={"layer": "CN"}),
        msp.add_lwpolyline([(0, 0, 1, 2, 0), (4, 0)], format="xyseb", dxfattribs={"layer": "CN"}),
        msp.add_lwpolyline([(3, 3), (4, 4)], dxfattribs={"layer": "CN", "extrusion": (0, 0, -1)}),
        msp.add_lwpolyline([(3, 3), (4, 9)], dxfattribs={"layer": "CN", "linetype": "DASHED"}),
        msp.add_lwpolyline([(3, 1), (4, 1)], dxfattribs={"layer": "CN", "true_color": 0x00FF00}),
    ]
    with_dict = msp.add_lwpolyline([(6, 1), (6, 4)], dxfattribs={"layer": "CN"})
    with_dict.new_extension_dict()
    left.append(with_dict)
    msp.add_polyline3d([(0, 0, 1), (1, 1, 2)], dxfattribs={"layer": "RUP"})
    path = save_doc(doc, tmp_path / "lined.dxf")
    return path, [e.dxf.handle for e in kept], [e.dxf.handle for e in left]


def test_flat_polylines_kept_by_the_scanner_read_as_ezdxf_reads_them(lined):
    path, kept, left = lined
    fast, plain = bulk.BulkDrawing.open(path, lines=True), Drawing.open(path)
    assert isinstance(fast, bulk.BulkDrawing)
    # What the scanner keeps is out of ezdxf's part; the rest stays there.
    in_ezdxf = {e.dxf.handle for e in fast.msp}
    assert not in_ezdxf & set(kept) and set(left) <= in_ezdxf
    for layers in (None, ["cn"], ["OTHER", "RUP"], ["nothing"]):
        got = {p.handle: p for p in fast.polylines(layers)}
        expected = {p.handle: p for p in plain.polylines(layers)}
        assert got.keys() == expected.keys()
        for handle, p in expected.items():
            q = got[handle]
            assert (q.layer, q.kind, q.closed) == (p.layer, p.kind, p.closed), handle
            assert np.array_equal(q.points, p.points), handle
    line = fast.polyline(kept[2].lower())
    assert line.points.tolist() == [[1.125, -3.5, 0.0], [2.0, 2.0, 0.0]]
    k = fast._kept_lines
    assert k.width.tolist() == [0, 0, 0.5, 0] and k.lineweight.tolist() == [-1, -1, 50, -1]
    assert fast._colours[fast._kinds == bulk.LINE].tolist() == [256, 1, 256, 256]
    assert bulk.count_on_layer(fast, "CN") == 3
    assert bulk.kept_extent(fast, lambda name: name.casefold() == "cn") == (0.0, -3.5, 20.0, 5.0)


def test_kept_polylines_are_saved_as_they_were_and_erased_with_their_layer(lined, tmp_path):
    import ezdxf

    path, kept, left = lined
    fast = bulk.BulkDrawing.open(path, lines=True)
    assert fast.erase_layer("OTHER") == 1
    out = tmp_path / "out.dxf"
    fast.save(out)
    doc = ezdxf.readfile(out)
    assert not doc.audit().errors
    handles = {e.dxf.handle for e in doc.modelspace()}
    assert set(kept[:3]) | set(left) <= handles and kept[3] not in handles
    before = {p.handle: p.points for p in Drawing.open(path).polylines()}
    for p in Drawing(doc, out).polylines():
        assert np.array_equal(p.points, before[p.handle])


def test_a_dashed_layer_keeps_its_lines_with_ezdxf(tmp_path):
    doc, msp = new_doc()
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")
    doc.layers.add("CN", linetype="DASHED")
    line = msp.add_lwpolyline([(0, 0), (10, 5)], dxfattribs={"layer": "CN"})
    msp.add_point((1, 2, 3))
    path = save_doc(doc, tmp_path / "dashed.dxf")
    fast = bulk.BulkDrawing.open(path, lines=True)
    assert line.dxf.handle in {e.dxf.handle for e in fast.msp}
    assert [p.handle for p in fast.polylines()] == [line.dxf.handle]


def _same(a, b):
    if isinstance(a, np.ndarray):
        return a.dtype == np.asarray(b).dtype and np.array_equal(a, b)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("parts", [2, 3, 7, 50])
def test_a_section_scanned_in_parts_gives_what_one_scan_gives(lined, mixed, tmp_path, parts):
    for path in (lined[0], mixed):
        data = path.read_bytes()
        start = bulk._ENTITIES.search(data).end()
        end = bulk._section_end(data, start).start()
        for lines in (False, True):
            whole = bulk.scan_dxf_entities(data, start, end, polylines=lines, parts=1)
            assert len(whole[0]) >= 2
            assert _same(bulk.scan_dxf_entities(data, start, end, polylines=lines, parts=parts), whole)
    # The first malformed group code is the one reported, whichever part holds it.
    data = bytearray(mixed.read_bytes())
    start = bulk._ENTITIES.search(data).end()
    end = bulk._section_end(bytes(data), start).start()
    codes = [m.start() for m in __import__("re").finditer(rb"\n 20\n", data[start:end])]
    for at in (codes[len(codes) // 3], codes[-2]):
        data[start + at + 1:start + at + 4] = b" 2x"
    with pytest.raises(ValueError) as one:
        bulk.scan_dxf_entities(bytes(data), start, end, parts=1)
    with pytest.raises(ValueError) as many:
        bulk.scan_dxf_entities(bytes(data), start, end, parts=parts)
    assert str(one.value) == str(many.value)


def test_new_lines_and_faces_written_as_text_carry_their_colour_and_lineweight(mixed, tmp_path):
    import ezdxf

    fast = bulk.BulkDrawing.open(mixed)
    fast.doc.layers.add("CN", color=3, lineweight=25)
    fast.add_polyline([(0, 0, 2), (1, 1, 2)], "CN", colour=3, width=0.25)  # as its layer: BYLAYER
    fast.add_polyline([(0, 0, 4), (1, 1, 4)], "CN", colour=1, width=0.5)  # its own colour and lineweight
    fast.add_polyline([(0, 0, 6), (1, 1, 6)], "CN2", colour=4, width=0.35)  # a new layer takes both
    bulk.add_faces(fast, np.zeros((1, 3, 3)) + [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "ZONE", colour=6, own_colour=True)
    out = tmp_path / "look.dxf"
    fast.save(out)
    doc = ezdxf.readfile(out)
    looks = sorted((e.dxf.layer, e.dxf.elevation, e.dxf.color, e.dxf.lineweight, e.dxf.const_width)
                   for e in doc.modelspace().query("LWPOLYLINE[layer=='CN' | layer=='CN2']"))
    assert looks == [("CN", 2.0, 256, -1, 0.0), ("CN", 4.0, 1, 50, 0.0), ("CN2", 6.0, 256, -1, 0.0)]
    assert (doc.layers.get("CN2").dxf.color, doc.layers.get("CN2").dxf.lineweight) == (4, 35)
    assert [e.dxf.color for e in doc.modelspace().query("3DFACE[layer=='ZONE']")] == [6]
    assert doc.layers.get("ZONE").dxf.color == 7
    # The extents take in what was kept and written as text.
    every = np.concatenate([fast._coords[fast._kinds == bulk.POINT, :3], fast._coords[fast._kinds == bulk.FACE].reshape(-1, 3)])
    assert tuple(doc.header["$EXTMIN"]) == pytest.approx(tuple(np.minimum(every.min(axis=0), 0)))
    assert tuple(doc.header["$EXTMAX"]) == pytest.approx(tuple(every.max(axis=0)))
    auditor = doc.audit()
    assert not auditor.errors
