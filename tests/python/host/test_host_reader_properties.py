"""Property tests of the host's DXF reader: whatever bytes a drawing file
holds (cut short, bytes changed, lines dropped or repeated, random text),
opening and reading it either works or ends in a DrawingError naming the
file, and never changes the file. Entities that are read have coordinates
of the right shape."""

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from host_helpers import new_doc, save_doc  # noqa: E402
from vexmont_host.drawing import Drawing, DrawingError  # noqa: E402

SETTINGS = settings(
    max_examples=int(__import__("os").environ.get("VX_HYPOTHESIS_EXAMPLES", "150")),
    deadline=None,
    suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow],
    database=None,
)


def _seed_drawing(tmp_path_factory, version):
    doc, msp = new_doc(version)
    doc.layers.add(" MNT ", color=3)
    doc.blocks.new("STATION").add_circle((0, 0), 0.5)
    msp.add_point((1, 2, 3), dxfattribs={"layer": "TOPO"})
    msp.add_polyline3d([(0, 0, 1), (5, 0, 2), (5, 5, 3)], close=True, dxfattribs={"layer": "RUP"})
    if version == "R12":
        msp.add_polyline2d([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "OUT", "elevation": (0, 0, 4.0)})
    else:
        msp.add_lwpolyline([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "OUT", "elevation": 4.0})
    msp.add_blockref("STATION", (3, 4, 5), dxfattribs={"layer": "TOPO"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 1, 0)], dxfattribs={"layer": " MNT "})
    path = tmp_path_factory.mktemp("seed") / f"seed-{version}.dxf"
    return save_doc(doc, path).read_bytes()


@pytest.fixture(scope="module")
def seeds(tmp_path_factory):
    return [_seed_drawing(tmp_path_factory, v) for v in ("R12", "R2010")]


def _read_everything(path):
    d = Drawing.open(path)
    triples = d.layer_triples()
    assert len(triples) % 3 == 0
    for array in (d.points(), d.block_points()):
        assert array.ndim == 2 and array.shape[1] == 3
    for line in d.polylines():
        assert line.points.ndim == 2 and line.points.shape[1] == 3
    for face in d.faces():
        assert face.corners.shape == (4, 3)
        face.triangles()


def _check(tmp_path, data):
    path = tmp_path / "fuzzed.dxf"
    path.write_bytes(data)
    try:
        _read_everything(path)
    except DrawingError as e:
        assert str(path) in str(e)
    assert path.read_bytes() == data


def _lines(data):
    return data.split(b"\n")


mutation = st.one_of(
    st.tuples(st.just("cut"), st.floats(0, 1)),
    st.tuples(st.just("flip"), st.floats(0, 1), st.integers(0, 255)),
    st.tuples(st.just("drop-line"), st.floats(0, 1)),
    st.tuples(st.just("repeat-line"), st.floats(0, 1)),
    st.tuples(st.just("swap-value"), st.floats(0, 1), st.sampled_from([b"nan", b"inf", b"-1e999", b"", b"  0", b"x", b"1e308"])),
)


def _apply(data, op):
    kind = op[0]
    at = int(op[1] * max(len(data) - 1, 0))
    if kind == "cut":
        return data[:at]
    if kind == "flip":
        return data[:at] + bytes([op[2]]) + data[at + 1 :]
    lines = _lines(data)
    i = int(op[1] * max(len(lines) - 1, 0))
    if kind == "drop-line":
        del lines[i]
    elif kind == "repeat-line":
        lines.insert(i, lines[i])
    else:
        lines[i] = op[2]
    return b"\n".join(lines)


@SETTINGS
@given(which=st.integers(0, 1), ops=st.lists(mutation, min_size=1, max_size=4))
def test_a_damaged_drawing_reads_or_is_a_drawing_error(tmp_path, seeds, which, ops):
    data = seeds[which]
    for op in ops:
        data = _apply(data, op)
    _check(tmp_path, data)


@SETTINGS
@given(data=st.binary(max_size=400))
def test_random_bytes_are_a_drawing_error(tmp_path, data):
    _check(tmp_path, data)


@SETTINGS
@given(
    codes=st.lists(
        st.tuples(st.sampled_from([0, 2, 8, 9, 10, 20, 30, 62, 70, 999]), st.text(max_size=12)),
        max_size=40,
    )
)
def test_random_group_codes_are_a_drawing_error_or_read(tmp_path, codes):
    body = "".join(f"{code}\n{value}\n" for code, value in codes)
    _check(tmp_path, ("0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n").encode("utf-8", "surrogatepass"))



# --- the native scanner against the full reader --------------------------------

def _bulk_seed(tmp_path_factory):
    doc, msp = new_doc("R2010")
    for k in range(6):
        msp.add_point((k * 1.5, -k, 100 + k / 3), dxfattribs={"layer": "TOPO" if k % 2 else " Pts "})
    msp.add_lwpolyline([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "OUT", "elevation": 4.0})
    for k in range(4):
        msp.add_3dface([(k, 0, 1), (k + 1, 0, 2), (k, 1, 3), (k, 1, 3)],
                       dxfattribs={"layer": "MNT", "color": 1 if k == 2 else 256})
    msp.add_3dface([(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4)], dxfattribs={"layer": "MNT"})
    path = tmp_path_factory.mktemp("bulk") / "bulk.dxf"
    return save_doc(doc, path).read_bytes()


@pytest.fixture(scope="module")
def bulk_seed(tmp_path_factory):
    return _bulk_seed(tmp_path_factory)


def _rows(a):
    return sorted(map(tuple, np.asarray(a, dtype=float).reshape(-1, 3).tolist()))


entity_mutation = st.one_of(
    mutation,
    st.tuples(st.just("swap-value"), st.floats(0, 1),
              st.sampled_from([b"POINT", b"3DFACE", b" 10", b"102", b"{ACAD_REACTORS", b"}", b" 62", b"-1", b"1e999",
                               b"+2.5", b"0x10", b" 8", b"\r", b"ENDSEC", b"  0"])),
)


@SETTINGS
@given(ops=st.lists(entity_mutation, min_size=1, max_size=4))
def test_the_native_scanner_reads_what_the_full_reader_reads(tmp_path, bulk_seed, ops):
    from vexmont_host import bulk

    if bulk.scan_dxf_entities is None:
        pytest.skip("the native module is not built")
    data = bulk_seed
    for op in ops:
        data = _apply(data, op)
    path = tmp_path / "fuzzed.dxf"
    path.write_bytes(data)
    outcomes = []
    for opener in (bulk.BulkDrawing.open, Drawing.open):
        try:
            outcomes.append(opener(path))
        except DrawingError as e:
            assert str(path) in str(e)
            outcomes.append(None)
    fast, plain = outcomes
    assert (fast is None) == (plain is None)
    if fast is None:
        return
    assert _rows(fast.points()) == _rows(plain.points())
    expected = [t for f in plain.faces() for t in f.triangles()]
    assert _rows(bulk.face_triangles(fast, None)) == _rows(np.asarray(expected).reshape(-1, 3))
    assert sorted(layer.name for layer in fast.layers()) == sorted(layer.name for layer in plain.layers())
    assert path.read_bytes() == data
