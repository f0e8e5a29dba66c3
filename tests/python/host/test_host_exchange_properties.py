"""Property tests of the host's exchange readers: LandXML surfaces, survey
point files and the coordinate systems given to GIS exports. Whatever a
file holds (random bytes, a real file cut short or with bytes changed,
lines dropped or repeated, numbers spelled oddly), reading it gives a
result or the reader's own error naming the file, never another exception;
the native and the Python readers agree on what they both read; and what
the writers make reads back as it was."""

import math
import os
from pathlib import Path

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, assume, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from vexmont_host import HostError  # noqa: E402
from vexmont_host.exchange import landxml, pointfile  # noqa: E402

SETTINGS = settings(
    max_examples=int(os.environ.get("VX_HYPOTHESIS_EXAMPLES", "150")),
    deadline=None,
    suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow],
    database=None,
)

# The civil CAD samples beside the project (never copied into it).
SAMPLES = Path(os.environ.get("VX_LANDXML_SAMPLES") or Path(__file__).resolve().parents[3].parent / "shared" / "landxml")
NATIVE_LANDXML = landxml.native
NATIVE_POINTS = pointfile.native


def _mutations(values):
    return st.one_of(
        st.tuples(st.just("cut"), st.floats(0, 1)),
        st.tuples(st.just("flip"), st.floats(0, 1), st.integers(0, 255)),
        st.tuples(st.just("drop-line"), st.floats(0, 1)),
        st.tuples(st.just("repeat-line"), st.floats(0, 1)),
        st.tuples(st.just("insert"), st.floats(0, 1), st.sampled_from(values)),
    )


def _apply(data, op):
    kind = op[0]
    at = int(op[1] * max(len(data) - 1, 0))
    if kind == "cut":
        return data[:at]
    if kind == "flip":
        return data[:at] + bytes([op[2]]) + data[at + 1 :]
    if kind == "insert":
        return data[:at] + op[2] + data[at:]
    lines = data.split(b"\n")
    i = int(op[1] * max(len(lines) - 1, 0))
    if kind == "drop-line":
        del lines[i]
    else:
        lines.insert(i, lines[i])
    return b"\n".join(lines)


def _both(module, read):
    """`read()` by the native reader (where built) and by the Python one:
    [(kind, result or the error)]."""
    outcomes = []
    saved = module.native
    for native in ([saved] if saved is not None else []) + [None]:
        module.native = native
        try:
            outcomes.append(("ok", read()))
        except HostError as e:
            outcomes.append(("error", e))
        finally:
            module.native = saved
    return outcomes


# --- LandXML -------------------------------------------------------------------

def _surface_xml(points, faces, name="ground", extra=""):
    rows = "".join(f'<P id="{i + 1}">{y!r} {x!r} {z!r}</P>\n' for i, (x, y, z) in enumerate(points))
    tris = "".join(f"<F>{a + 1} {b + 1} {c + 1}</F>\n" for a, b, c in faces)
    return (f'<?xml version="1.0"?>\n<LandXML xmlns="{landxml.NAMESPACE}" version="1.2">\n'
            f'<Units><Metric linearUnit="meter"/></Units>\n<Surfaces>\n<Surface name="{name}">\n'
            f'<Definition surfType="TIN" area2DSurf="1.5">\n<Pnts>\n{rows}</Pnts>\n<Faces>\n{tris}</Faces>\n'
            f"</Definition>\n</Surface>\n{extra}</Surfaces>\n</LandXML>\n").encode()


SMALL_SURFACE = _surface_xml([(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4.5)], [(0, 1, 2), (0, 2, 3)])


def _landxml_seeds():
    seeds = [SMALL_SURFACE]
    for name in ("example_clean.xml", "empty_surface.xml", "no_surface.xml"):
        path = SAMPLES / name
        if path.is_file():
            seeds.append(path.read_bytes()[:60_000])
    return seeds


LANDXML_SEEDS = _landxml_seeds()
XML_BITS = [b"<", b">", b"</P>", b'<P id="1">', b"<F>1 2 3 4 5</F>", b'<F i="1">', b"nan", b"1e999", b"+",
            b"&amp;", b"\xff", b"\x00", b"<Surface>", b"</Surface>", b'<Metric linearUnit="parsec"/>',
            b"<!DOCTYPE x [<!ENTITY e 'a'>]>", b"]]>", b"\r\n", b"1_000", b"\xd9\xa1"]


def _check_landxml(tmp_path, data):
    path = tmp_path / "surface.xml"
    path.write_bytes(data)
    outcomes = _both(landxml, lambda: landxml.read(path))
    for kind, got in outcomes:
        if kind == "error":
            assert isinstance(got, landxml.LandXMLError)
            assert str(path) in str(got)
            continue
        assert got.linear_unit in landxml.LINEAR_UNITS
        for s in got.surfaces:
            assert s.points.ndim == 2 and s.points.shape[1] == 3 and np.isfinite(s.points).all()
            assert len(s.ids) == len(s.points)
            assert s.faces.ndim == 2 and s.faces.shape[1] in (3, 4)
            assert ((s.faces >= 0) & (s.faces < len(s.points)) | (s.faces == -1)).all()
            s.corners()
    assert path.read_bytes() == data
    if len(outcomes) == 2 and outcomes[0][0] == outcomes[1][0] == "ok":
        fast, slow = outcomes[0][1], outcomes[1][1]
        assert fast.linear_unit == slow.linear_unit
        assert fast.names() == slow.names()
        for a, b in zip(fast.surfaces, slow.surfaces):
            assert a.ids == b.ids and a.invisible == b.invisible
            np.testing.assert_array_equal(a.points, b.points)
            np.testing.assert_array_equal(a.faces, b.faces)
    return outcomes


@SETTINGS
@given(which=st.integers(0, 3), ops=st.lists(_mutations(XML_BITS), min_size=1, max_size=5))
def test_a_damaged_landxml_file_reads_or_is_a_landxml_error(tmp_path, which, ops):
    data = LANDXML_SEEDS[which % len(LANDXML_SEEDS)]
    for op in ops:
        data = _apply(data, op)
    _check_landxml(tmp_path, data)


@SETTINGS
@given(data=st.binary(min_size=1, max_size=400))
def test_random_bytes_are_a_landxml_error(tmp_path, data):
    _check_landxml(tmp_path, data)


@SETTINGS
@given(texts=st.lists(st.text(st.sampled_from("0123456789 .-+eE\tnaif_x"), max_size=14), min_size=1, max_size=8),
       ids=st.lists(st.sampled_from(["1", "2", "3", " 1", "a", ""]), min_size=1, max_size=8))
def test_points_and_faces_spelled_oddly_agree_between_the_readers(tmp_path, texts, ids):
    pnts = "".join(f'<P id="{ids[i % len(ids)] if i < len(ids) else i + 1}">{t}</P>' for i, t in enumerate(texts))
    data = (f'<LandXML xmlns="{landxml.NAMESPACE}"><Surfaces><Surface name="s"><Definition><Pnts>{pnts}</Pnts>'
            f"<Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces></LandXML>").encode()
    outcomes = _check_landxml(tmp_path, data)
    # Both readers take the same files.
    assert len({kind for kind, _ in outcomes}) == 1, [str(r) for _, r in outcomes]


finite = st.floats(allow_nan=False, allow_infinity=False, width=64)


@SETTINGS
@given(corners=st.lists(st.lists(st.tuples(finite, finite, finite), min_size=3, max_size=3), max_size=12),
       name=st.text(max_size=20).filter(lambda s: s.strip() and s.isprintable()))
def test_a_written_surface_reads_back_exactly(tmp_path, corners, name):
    c = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
    path = tmp_path / "out.xml"
    if not all(map(math.isfinite, landxml.areas(c))):
        # Its areas would not be numbers: refused, the file left as it was.
        before = path.read_bytes() if path.exists() else None
        with pytest.raises(landxml.LandXMLError, match="not be a finite number"):
            landxml.write(path, c, name=name, tolerance=0.0)
        assert (path.read_bytes() if path.exists() else None) == before
        return
    for native in {landxml.native, None}:
        saved = landxml.native
        landxml.native = native
        try:
            landxml.write(path, c, name=name, tolerance=0.0)
        finally:
            landxml.native = saved
        for kind, doc in _both(landxml, lambda: landxml.read(path)):
            assert kind == "ok", str(doc)
            (surface,) = doc.surfaces
            assert surface.name == name.strip()
            np.testing.assert_array_equal(surface.corners(), c)


def test_the_shared_samples_read_alike_by_both_readers(tmp_path):
    if not (SAMPLES / "example_clean.xml").is_file():
        pytest.skip(f"the shared LandXML samples are not here ({SAMPLES})")
    for name in ("example_clean.xml", "empty_surface.xml", "no_surface.xml"):
        outcomes = _check_landxml(tmp_path, (SAMPLES / name).read_bytes())
        assert [kind for kind, _ in outcomes] == ["ok"] * len(outcomes)


# --- point files -----------------------------------------------------------------

FIELD = st.one_of(
    finite.map(repr),
    st.integers(-10**6, 10**6).map(str),
    st.sampled_from(["", " ", "nan", "inf", "-0", "+1", "1e999", "1_0", "0x10", "１２", "1,5", "P1", "é", "\u00a0"]),
    st.text(max_size=6),
)
SEPARATORS = [",", ";", "\t", " ", "  ", " ,"]


@st.composite
def point_files(draw):
    sep = draw(st.sampled_from(SEPARATORS))
    rows = draw(st.lists(st.lists(FIELD, min_size=0, max_size=7), min_size=0, max_size=12))
    ends = draw(st.lists(st.sampled_from(["\n", "\r\n", "\r", "\n\n", "\x0c\n"]), min_size=1, max_size=3))
    lines = [sep.join(r) for r in rows]
    if draw(st.booleans()):
        lines.insert(0, sep.join(["Point", "North", "East", "Elev", "Code"]))
    text = "".join(line + ends[i % len(ends)] for i, line in enumerate(lines))
    raw = text.encode(draw(st.sampled_from(["utf-8", "cp1252"])), "replace")
    if draw(st.booleans()):
        raw = b"\xef\xbb\xbf" + raw
    return raw


def _check_points(tmp_path, raw, fmt, delimiter):
    path = tmp_path / "points.txt"
    path.write_bytes(raw)
    outcomes = _both(pointfile, lambda: pointfile.read(path, fmt, delimiter))
    for kind, got in outcomes:
        if kind == "error":
            assert isinstance(got, pointfile.PointFileError)
            assert str(path) in str(got)
            continue
        n = len(got.xyz)
        assert got.xyz.shape == (n, 3) and np.isfinite(got.xyz).all()
        assert len(got.lines) == n and (np.diff(got.lines) > 0).all()
        if "P" in fmt:
            assert len(got.names) == n
        if "D" in fmt:
            assert len(got.descriptions) == n
    assert path.read_bytes() == raw
    if len(outcomes) == 2 and outcomes[0][0] == outcomes[1][0] == "ok":
        fast, slow = outcomes[0][1], outcomes[1][1]
        np.testing.assert_array_equal(fast.xyz, slow.xyz)
        np.testing.assert_array_equal(fast.lines, slow.lines)
        if "P" in fmt:
            assert [str(n) for n in fast.names] == [str(n) for n in slow.names]
        if "D" in fmt:
            assert list(fast.descriptions) == list(slow.descriptions)
        assert fast.header == slow.header


@SETTINGS
@given(raw=point_files(), fmt=st.sampled_from(sorted(pointfile.FORMATS)),
       delimiter=st.sampled_from([None, ",", ";", "tab", "space"]))
def test_a_point_file_reads_or_is_a_point_file_error_and_the_readers_agree(tmp_path, raw, fmt, delimiter):
    _check_points(tmp_path, raw, fmt, delimiter)


@SETTINGS
@given(raw=st.binary(max_size=300), fmt=st.sampled_from(sorted(pointfile.FORMATS)))
def test_random_bytes_are_a_point_file_error_or_points(tmp_path, raw, fmt):
    _check_points(tmp_path, raw, fmt, None)


@SETTINGS
@given(points=st.lists(st.tuples(st.from_regex(r"[A-Z0-9]{1,8}", fullmatch=True), finite, finite, finite,
                                 st.text(st.characters(blacklist_categories=("Cc", "Cs", "Zl", "Zp")), max_size=10)),
                       min_size=1, max_size=20),
       sep=st.sampled_from([",", ";", "\t"]), crlf=st.booleans())
def test_a_pnezd_file_as_a_controller_writes_it_reads_back_exactly(tmp_path, points, sep, crlf):
    assume(all(sep not in d and "\u0085" not in d for *_, d in points))
    end = "\r\n" if crlf else "\n"
    text = "".join(f"{p}{sep}{n!r}{sep}{e!r}{sep}{z!r}{sep}{d}{end}" for p, e, n, z, d in points)
    path = tmp_path / "survey.csv"
    path.write_bytes(text.encode("utf-8"))
    for kind, got in _both(pointfile, lambda: pointfile.read(path, "PNEZD", {"\t": "tab"}.get(sep, sep))):
        assert kind == "ok", str(got)
        np.testing.assert_array_equal(got.xyz, np.asarray([(e, n, z) for _, e, n, z, _ in points]))
        assert [str(n) for n in got.names] == [p for p, *_ in points]
        assert list(got.descriptions) == [d.strip() for *_, d in points]


@pytest.mark.parametrize("raw", [
    b"1,5000,2000,101,GROUND\r2,5001,2001,102,TREE\r3,5002,2002,103,\r",  # the line ends of old controllers
    b"1,5000,2000,101,GROUND\x0c\n2,5001,2001,102,TREE\n",
    "1,5000,2000,101,\u00a0GROUND\u2028\n2,5001,2001,102,TREE\u00a0\n".encode(),
    b"\x0c\n\n1,5000,2000,101,GROUND\n2,5001,2001,102,TREE\n",  # a page break before the points
])
def test_line_breaks_and_blanks_outside_ascii_read_alike_by_both_readers(tmp_path, raw):
    path = tmp_path / "points.txt"
    path.write_bytes(raw)
    outcomes = _both(pointfile, lambda: pointfile.read(path, "PNEZD", ","))
    assert [kind for kind, _ in outcomes] == ["ok"] * len(outcomes), [str(r) for _, r in outcomes]
    _check_points(tmp_path, raw, "PNEZD", ",")
    assert len(outcomes[0][1].xyz) == len(outcomes[-1][1].xyz) >= 1


# --- coordinate systems of GIS exports ---------------------------------------------

@SETTINGS
@given(crs=st.one_of(st.text(max_size=30), st.sampled_from(["EPSG:", "EPSG:2154x", "EPSG:-1", "+proj=", "PROJCS[",
                                                              "urn:ogc:def:crs:EPSG::", "ESRI::", "IGNF:"])))
def test_a_coordinate_system_given_as_text_is_one_or_a_gis_error(crs):
    gis = pytest.importorskip("vexmont_host.exchange.gis")
    pytest.importorskip("osgeo")
    # Texts that name a file or a web address are the user's to give; the
    # test keeps to texts that are neither.
    assume("/" not in crs and "\\" not in crs and not os.path.exists(crs.strip() or "."))
    try:
        srs = gis.spatial_reference(crs)
    except gis.GISError as e:
        assert repr(crs) in str(e) or "GDAL" in str(e)
        return
    assert srs is None or srs.Validate() in (0, 5) or srs.ExportToWkt() is not None


survey = st.floats(-1e9, 1e9, allow_nan=False)


@settings(SETTINGS, max_examples=min(SETTINGS.max_examples, 60))
@given(lines=st.lists(st.tuples(st.lists(st.tuples(survey, survey, survey), min_size=2, max_size=6), survey,
                                st.integers(-2**31, 2**31 - 1),
                                st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\x00"),
                                        max_size=12)),
                      min_size=1, max_size=5),
       ext=st.sampled_from([".gpkg", ".geojson"]))
def test_exported_contours_read_back_as_given(tmp_path, lines, ext):
    gis = pytest.importorskip("vexmont_host.exchange.gis")
    ogr = pytest.importorskip("osgeo.ogr")
    if ext == ".geojson":
        # GeoJSON writes its numbers as text of 15 significant digits.
        lines = [([tuple(float(f"{v:.15g}") for v in p) for p in pts], float(f"{level:.15g}"), order, layer)
                 for pts, level, order, layer in lines]
    path = tmp_path / f"contours{ext}"
    given_lines = [(np.asarray(pts), level, order, layer, False) for pts, level, order, layer in lines]
    assert gis.export_contours(path, given_lines) == len(lines)
    ds = ogr.Open(str(path))
    rows = [(f.GetField("level"), f.GetField("order"), f.GetField("layer"), f.GetGeometryRef().GetPoints())
            for f in ds.GetLayer(0)]
    ds = None
    assert len(rows) == len(lines)
    for (level, order, layer, points), (pts, want_level, want_order, want_layer) in zip(rows, lines):
        assert level == want_level and order == want_order and (layer or "") == want_layer
        if ext == ".gpkg":  # doubles as they are
            assert [tuple(p) for p in points] == [tuple(p) for p in pts]
        else:  # GeoJSON's text keeps about 15 digits
            np.testing.assert_allclose(np.asarray(points), np.asarray(pts), rtol=1e-13, atol=1e-9)
