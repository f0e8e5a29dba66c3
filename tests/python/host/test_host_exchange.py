"""LandXML surfaces and survey point files in and out of drawings."""

import math
import os
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.drawing import Drawing
from vexmont_host.exchange import landxml, pointfile

# The civil CAD samples beside the project (never copied into it).
SAMPLES = Path(os.environ.get("VX_LANDXML_SAMPLES") or Path(__file__).resolve().parents[3].parent / "shared" / "landxml")
NS = {"lx": landxml.NAMESPACE}
NATIVE = landxml.native


@pytest.fixture(params=["native", "python"])
def readers(request, monkeypatch):
    """Each reader test runs on the native readers and on the Python ones."""
    if request.param == "native" and NATIVE is None:
        pytest.skip("the native readers are not built")
    if request.param == "python":
        monkeypatch.setattr(landxml, "native", None)
        monkeypatch.setattr(pointfile, "native", None)
    return request.param


def sample(name):
    path = SAMPLES / name
    if not path.is_file():
        pytest.skip(f"the shared LandXML samples are not here ({SAMPLES})")
    return path


def face_set(drawing_path, layer=None):
    """The faces of a drawing as a set of corner triples, rotation-free."""
    faces = Drawing.open(drawing_path).faces([layer] if layer else None)
    out = []
    for f in faces:
        for t in f.triangles():
            rows = [tuple(r) for r in t.tolist()]
            k = rows.index(min(rows))
            out.append(tuple(rows[k:] + rows[:k]))
    return sorted(out)


# --- LandXML -----------------------------------------------------------------


@pytest.mark.parametrize(
    "name, surface, faces, plan, surf",
    [
        ("example_clean.xml", "A", 45, 782.534993295878, 787.571393159215),
        ("example_clean.xml", "B", 138, 276.288603169264, 285.932864395357),
        ("example_clean.xml", "C", 243 - 64, 106.922785151175, 116.345528954459),
        ("total_topp.xml", "00201-31B Total topp", 44094 - 8001, 55227.559613833997, 55656.872261574768),
    ],
)
def test_civil_cad_surfaces_import_with_the_areas_their_files_state(tmp_path, run_vexmont, name, surface, faces, plan, surf):
    dxf = tmp_path / "m.dxf"
    done = run_vexmont("landxml-import", sample(name), dxf, "--surface", surface, "--layer", "MNT")
    assert done.returncode == 0, done.stderr
    got = face_set(dxf, "MNT")
    assert len(got) == faces
    a2, a3 = landxml.areas(np.array(got))
    assert a2 == pytest.approx(plan, rel=1e-9)
    assert a3 == pytest.approx(surf, rel=1e-9)


def test_northing_comes_first_and_invisible_faces_are_left_out(tmp_path, readers):
    path = tmp_path / "s.xml"
    path.write_text(f"""<?xml version="1.0"?>
<LandXML xmlns="{landxml.NAMESPACE}" version="1.2" date="2026-01-01" time="00:00:00">
 <Units><Imperial linearUnit="USSurveyFoot" areaUnit="squareFoot" volumeUnit="cubicFeet"
   temperatureUnit="fahrenheit" pressureUnit="inHG"/></Units>
 <Surfaces><Surface name="EG"><Definition surfType="TIN">
  <Pnts><P id="a">200 100 5</P><P id="b">200 110 6</P><P id="c">210 100 7</P><P id="d">210 110 8</P></Pnts>
  <Faces><F>a b c</F><F i="1">b d c</F></Faces>
 </Definition></Surface></Surfaces></LandXML>""")
    doc = landxml.read(path)
    assert doc.linear_unit == "USSurveyFoot"
    (s,) = doc.surfaces
    assert s.invisible == 1
    assert s.corners().tolist() == [[[100.0, 200.0, 5.0], [110.0, 200.0, 6.0], [100.0, 210.0, 7.0]]]


def test_a_drawing_in_metres_gets_a_surface_in_feet_converted(tmp_path, run_vexmont):
    path = tmp_path / "s.xml"
    path.write_text(f"""<LandXML xmlns="{landxml.NAMESPACE}"><Units><Imperial linearUnit="foot"/></Units>
 <Surfaces><Surface name="S"><Definition><Pnts><P id="1">0 0 10</P><P id="2">0 100 10</P><P id="3">100 0 20</P></Pnts>
 <Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces></LandXML>""")
    doc, _ = new_doc()
    doc.header["$INSUNITS"] = 6
    dxf = save_doc(doc, tmp_path / "m.dxf")
    done = run_vexmont("landxml-import", path, dxf)
    assert done.returncode == 0, done.stderr
    (face,) = face_set(dxf, "S")
    assert sorted(face) == pytest.approx(sorted([(0, 0, 3.048), (30.48, 0, 3.048), (0, 30.48, 6.096)]))


def test_round_trip_import_export_import_gives_the_same_faces(tmp_path, run_vexmont):
    first = tmp_path / "a.dxf"
    assert run_vexmont("landxml-import", sample("total_topp.xml"), first, "--layer", "MNT").returncode == 0
    xml = tmp_path / "a.xml"
    done = run_vexmont("landxml-export", first, xml, "--name", "Total topp")
    assert done.returncode == 0, done.stderr
    second = tmp_path / "b.dxf"
    assert run_vexmont("landxml-import", xml, second, "--layer", "MNT").returncode == 0
    assert face_set(first) == face_set(second)
    # The written file shares its points and states its figures.
    doc = landxml.read(xml)
    (s,) = doc.surfaces
    assert len(s.points) == 22273
    a2, a3 = landxml.areas(s.corners())
    assert s.stated["area2DSurf"] == pytest.approx(55227.559613833997, rel=1e-9)
    assert s.stated["area3DSurf"] == pytest.approx(a3, rel=1e-12)
    assert s.stated["elevMax"] == pytest.approx(8.52369422519)


def test_the_written_file_has_the_structure_of_landxml_1_2(tmp_path, readers):
    corners = np.array([[[0, 0, 1], [10, 0, 2], [0, 10, 3]], [[10, 0, 2], [10, 10, 4], [0, 10, 3]]], float)
    out = tmp_path / "s.xml"
    landxml.write(out, corners, name="S & <T>")
    root = ET.parse(out).getroot()
    assert root.tag == f"{{{landxml.NAMESPACE}}}LandXML"
    for attr in ("version", "date", "time"):
        assert attr in root.attrib
    metric = root.find("lx:Units/lx:Metric", NS)
    assert {"areaUnit", "linearUnit", "volumeUnit", "temperatureUnit", "pressureUnit"} <= set(metric.attrib)
    surface = root.find("lx:Surfaces/lx:Surface", NS)
    assert surface.get("name") == "S & <T>"
    definition = surface.find("lx:Definition", NS)
    assert definition.get("surfType") == "TIN"
    assert float(definition.get("area2DSurf")) == 100.0
    assert (float(definition.get("elevMin")), float(definition.get("elevMax"))) == (1.0, 4.0)
    points = definition.findall("lx:Pnts/lx:P", NS)
    assert [p.text for p in points] == ["0 0 1", "0 10 2", "10 0 3", "10 10 4"]  # N E Z
    ids = {p.get("id") for p in points}
    faces = [f.text.split() for f in definition.findall("lx:Faces/lx:F", NS)]
    assert faces == [["1", "2", "3"], ["2", "4", "3"]] and all(set(f) <= ids for f in faces)


def test_corners_within_the_tolerance_and_at_one_altitude_merge(tmp_path, readers):
    eps = 4e-7
    corners = np.array([
        [[0, 0, 1], [10, 0, 1], [0, 10, 1]],
        [[10 + eps, eps, 1], [10, 10, 1], [eps, 10 - eps, 1]],  # the same two points, a hair apart
        [[10, 10, 1], [20, 10, 1], [10, 10 + 3e-6, 1]],  # too far apart to merge
        [[0, 10, 2], [-10, 10, 1], [-10, 0, 1]],  # same place, other altitude: two points
    ], float)
    points, faces = landxml.merge_vertices(corners)
    assert faces[1].tolist() == [1, 3, 2]
    assert len(points) == 9
    assert points[faces[3][0]].tolist() == [0, 10, 2]


@pytest.mark.parametrize(
    "body, message",
    [
        ("<LandXML><Surfaces><Surface name='S'><Definition><Pnts><P id='1'>0 0 0</P>", "damaged"),
        ("<Other/>", "not LandXML"),
        ("", "empty"),
        ("<LandXML><Surfaces><Surface name='S'><Definition><Pnts><P id='1'>0 0 0</P><P id='2'>0 1 0</P>"
         "<P id='3'>1 0 0</P></Pnts><Faces><F>1 2 9</F></Faces></Definition></Surface></Surfaces></LandXML>",
         "names the point '9'"),
        ("<LandXML><Surfaces><Surface name='S'><Definition><Pnts><P id='1'>0 zero 0</P></Pnts>"
         "</Definition></Surface></Surfaces></LandXML>", "not numeric"),
        ("<LandXML><Surfaces><Surface name='S'><Definition><Pnts><P id='1'>0 0</P></Pnts>"
         "</Definition></Surface></Surfaces></LandXML>", "2 numbers instead of 3"),
        ("<LandXML><Surfaces><Surface name='S'><Definition><Pnts><P id='1'>0 nan 0</P></Pnts>"
         "</Definition></Surface></Surfaces></LandXML>", "not a number"),
    ],
)
def test_a_bad_file_is_a_clear_error_and_the_drawing_is_untouched(tmp_path, run_vexmont, body, message):
    path = tmp_path / "bad.xml"
    path.write_text(body)
    dxf = save_doc(new_doc()[0], tmp_path / "m.dxf")
    before = dxf.read_bytes()
    done = run_vexmont("landxml-import", path, dxf)
    assert done.returncode == 1
    assert message in done.stderr and "Traceback" not in done.stderr
    assert dxf.read_bytes() == before and not (tmp_path / "m.bak").exists()


def test_a_file_without_surfaces_says_so(tmp_path, run_vexmont):
    done = run_vexmont("landxml-import", sample("no_surface.xml"), tmp_path / "m.dxf")
    assert done.returncode == 1 and "holds no surface" in done.stderr
    assert not (tmp_path / "m.dxf").exists()


def exact_areas(corners):
    """The plan area and the squared surface area of each triangle, exactly."""
    from fractions import Fraction

    plan, squares = Fraction(0), []
    for tri in np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3).tolist():
        a, b, c = [[Fraction(v) for v in p] for p in tri]
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        plan += abs(cross[2]) / 2
        squares.append(sum(k * k for k in cross) / 4)
    return plan, squares


def root(q):
    """The square root of a Fraction however large, rounded near."""
    e = (q.numerator.bit_length() - q.denominator.bit_length()) // 2
    return math.ldexp(math.sqrt(float(q / 4 ** e)), e) if e > 0 else math.sqrt(float(q))


def survey_grid(origin, n=12, step=7.3, seed=5):
    """A model of n x n cells with jittered corners, its lower left corner
    at (origin, origin)."""
    rng = np.random.default_rng(seed)
    xy = origin + step * (np.stack(np.meshgrid(np.arange(n + 1), np.arange(n + 1)), -1) + rng.uniform(-0.3, 0.3, (n + 1, n + 1, 2)))
    z = 200 + rng.uniform(-5, 5, (n + 1, n + 1, 1))
    p = np.concatenate([xy, z], -1)
    cells = [(p[i, j], p[i + 1, j], p[i + 1, j + 1], p[i, j + 1]) for i in range(n) for j in range(n)]
    return np.array([t for a, b, c, d in cells for t in ((a, b, c), (a, c, d))])


@pytest.mark.parametrize("origin", [0.0, 1e8, -3e8, 1e155])
def test_the_written_areas_are_the_exact_sums_rounded(tmp_path, origin):
    corners = survey_grid(origin, step=7.3 if abs(origin) < 1e10 else origin * 1e-4)
    plan, squares = exact_areas(corners)
    surf = math.fsum(root(q) for q in squares)
    out = tmp_path / "s.xml"
    landxml.write(out, corners, name="far")
    definition = ET.parse(out).getroot().find("lx:Surfaces/lx:Surface/lx:Definition", NS)
    assert float(definition.get("area2DSurf")) == pytest.approx(float(plan), rel=1e-13)
    assert float(definition.get("area3DSurf")) == pytest.approx(surf, rel=1e-13)


@pytest.mark.parametrize("corners", [
    # The differences of the corners leave the range of doubles, not the area.
    [[-1e308, 0, 0], [1e308, 0, 0], [0, 1e-300, 0]],
    # Long and thin, far out: the products of the differences overflow and
    # cancel.
    [[0, 0, 0], [1e160, 1e160, 0], [1e160, 1e160 + 1e145, 1e140]],
])
def test_faces_whose_products_overflow_are_measured_exactly(corners):
    c = np.array([corners], dtype=np.float64)
    plan, (square,) = exact_areas(c)
    assert landxml.areas(c) == pytest.approx((float(plan), root(square)), rel=1e-15)


def test_an_area_beyond_the_numbers_of_a_file_is_refused(tmp_path):
    out = tmp_path / "s.xml"
    out.write_text("the older file")
    corners = np.array([[[-1e308, -1e308, 0], [1e308, -1e308, 1], [0, 1e308, 2]]], dtype=np.float64)
    with pytest.raises(landxml.LandXMLError, match="area2DSurf and area3DSurf would not be a finite number"):
        landxml.write(out, corners)
    assert out.read_text() == "the older file"
    assert [p.name for p in tmp_path.iterdir()] == ["s.xml"]


def test_export_needs_the_layer_when_several_hold_faces(tmp_path, run_vexmont):
    doc, msp = new_doc()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)], dxfattribs={"layer": "A"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)], dxfattribs={"layer": "B"})
    dxf = save_doc(doc, tmp_path / "m.dxf")
    done = run_vexmont("landxml-export", dxf, tmp_path / "o.xml")
    assert done.returncode == 1 and "--faces-layer" in done.stderr
    assert not (tmp_path / "o.xml").exists()
    done = run_vexmont("landxml-export", dxf, tmp_path / "o.xml", "--faces-layer", "b")
    assert done.returncode == 0, done.stderr


@pytest.mark.skipif(NATIVE is None, reason="the native readers are not built")
def test_the_native_and_python_forms_read_and_write_the_same(tmp_path, monkeypatch):
    src = sample("total_topp.xml")
    fast = landxml.read(src)
    fast_out = tmp_path / "fast.xml"
    landxml.write(fast_out, fast.surfaces[0].corners(), name="T")
    monkeypatch.setattr(landxml, "native", None)
    slow = landxml.read(src)
    slow_out = tmp_path / "slow.xml"
    landxml.write(slow_out, slow.surfaces[0].corners(), name="T")
    (a,), (b,) = fast.surfaces, slow.surfaces
    assert np.array_equal(a.points, b.points) and np.array_equal(a.faces, b.faces)
    assert (a.name, a.ids, a.invisible, a.stated) == (b.name, b.ids, b.invisible, b.stated)
    strip = lambda p: [l for l in p.read_text().splitlines() if "<LandXML " not in l]  # noqa: E731  (its date)
    assert strip(fast_out) == strip(slow_out)


# --- survey point files ------------------------------------------------------


@pytest.mark.parametrize(
    "fmt, delimiter, text",
    [
        ("PNEZD", None, "1,2000.5,1000.25,101.5,TREE oak, big\n2,2010,1010,102,\n"),
        ("PNEZD", None, "Point,Northing,Easting,Elevation,Description\n1,2000.5,1000.25,101.5,TREE oak, big\n2,2010,1010,102\n"),
        ("PENZD", None, "1;1000.25;2000.5;101.5;TREE oak, big\r\n2;1010;2010;102;\r\n"),
        ("PNEZD", "tab", "1\t2000.5\t1000.25\t101.5\tTREE oak, big\n\n2\t2010\t1010\t102\t\n"),
        ("PNEZD", None, "1  2000.5 1000.25   101.5 TREE oak, big\n2 2010 1010 102\n"),
    ],
)
def test_controller_files_in_their_usual_shapes(tmp_path, readers, fmt, delimiter, text):
    path = tmp_path / "job.txt"
    path.write_bytes(text.encode())
    pts = pointfile.read(path, fmt, delimiter)
    assert pts.xyz.tolist() == [[1000.25, 2000.5, 101.5], [1010.0, 2010.0, 102.0]]
    assert list(pts.names) == ["1", "2"]
    assert list(pts.descriptions) == ["TREE oak, big", ""]


@pytest.mark.parametrize(
    "fmt, text, xyz",
    [
        ("XYZ", "x y z\n1000.25 2000.5 101.5\n", [[1000.25, 2000.5, 101.5]]),
        ("NEZ", "2000.5,1000.25,101.5\n", [[1000.25, 2000.5, 101.5]]),
    ],
)
def test_files_without_point_numbers(tmp_path, readers, fmt, text, xyz):
    path = tmp_path / "p.xyz"
    path.write_text(text)
    pts = pointfile.read(path, fmt)
    assert pts.xyz.tolist() == xyz and pts.names is None


@pytest.mark.parametrize(
    "text, message",
    [
        ("1,2000,1000,100,A\n2,2010,abc,100,B\n", "line 2: the easting 'abc' is not a number"),
        ("1,2000,1000,100,A\n\n3,2010,1010,inf,B\n", "line 3: the elevation 'inf' is not a number"),
        ("1,2000,1000,100,A\n2,2010\n", "line 2: 2 fields"),
        ("", "holds no points"),
    ],
)
def test_a_bad_point_file_names_its_line_and_the_drawing_is_untouched(tmp_path, run_vexmont, text, message):
    path = tmp_path / "job.csv"
    path.write_text(text)
    dxf = save_doc(new_doc()[0], tmp_path / "m.dxf")
    before = dxf.read_bytes()
    done = run_vexmont("points-import", path, dxf, "--format", "PNEZD")
    assert done.returncode == 1
    assert message in done.stderr and "Traceback" not in done.stderr
    assert dxf.read_bytes() == before


@pytest.mark.parametrize(
    "raw, names, descriptions",
    [
        ("1,10,20,30,Caf\u00e9\n".encode("utf-8"), ["1"], ["Caf\u00e9"]),
        ("1,10,20,30,Caf\u00e9\n".encode("cp1252"), ["1"], ["Caf\u00e9"]),
        ("\ufeffP\u00e9,10,20,30,x\n".encode("utf-8"), ["P\u00e9"], ["x"]),
    ],
)
def test_texts_in_utf8_or_the_controllers_code_page(tmp_path, readers, raw, names, descriptions):
    path = tmp_path / "p.txt"
    path.write_bytes(raw)
    pts = pointfile.read(path, "PNEZD")
    assert (list(pts.names), list(pts.descriptions)) == (names, descriptions)
    assert pts.xyz.tolist() == [[20.0, 10.0, 30.0]]



@pytest.mark.parametrize("as_", ["points", "blocks"])
def test_points_land_in_the_drawing_with_their_number_and_description(tmp_path, run_vexmont, as_):
    path = tmp_path / "job.csv"
    path.write_text("P,N,E,Z,D\n17,2000.5,1000.25,101.5,FENCE post\n18,2010,1010,102,\n")
    dxf = tmp_path / "m.dxf"
    done = run_vexmont("points-import", path, dxf, "--layer", "TOPO", "--as", as_)
    assert done.returncode == 0, done.stderr
    assert "2 points" in done.stdout and "header line skipped" in done.stdout
    d = Drawing.open(dxf)
    if as_ == "points":
        assert d.points(["TOPO"]).tolist() == [[1000.25, 2000.5, 101.5], [1010, 2010, 102]]
        assert sorted(t.dxf.text for t in d.msp.query("TEXT")) == ["17 FENCE post", "18"]
    else:
        assert d.block_points(["TOPO"]).tolist() == [[1000.25, 2000.5, 101.5], [1010, 2010, 102]]
        first = d.msp.query("INSERT")[0]
        assert {a.dxf.tag: a.dxf.text for a in first.attribs} == {"NUMBER": "17", "DESC": "FENCE post", "ELEV": "101.500"}


# --- GIS exports -------------------------------------------------------------

gdal = pytest.importorskip("osgeo.gdal", reason="GDAL's Python bindings (python3-gdal) are not installed")
from osgeo import ogr  # noqa: E402


@pytest.fixture()
def model_drawing(tmp_path):
    doc, msp = new_doc()
    msp.add_3dface([(0, 0, 100), (10, 0, 100), (0, 10, 110)], dxfattribs={"layer": "MNT"})
    msp.add_3dface([(10, 0, 100), (10, 10, 110), (0, 10, 110)], dxfattribs={"layer": "MNT"})
    msp.add_3dface([(10, 0, 100), (10, 0, 120), (10, 10, 110)], dxfattribs={"layer": "MNT"})  # vertical
    for level, y in ((100.0, 0.5), (101.0, 1.5), (105.0, 5.5)):
        msp.add_lwpolyline([(0, y), (10, y)], dxfattribs={"layer": "cdn", "elevation": level})
    msp.add_lwpolyline([(2, 2), (4, 2), (4, 4)], close=True, dxfattribs={"layer": "cdn", "elevation": 103.0})
    msp.add_lwpolyline([(0, 0), (1, 1)], dxfattribs={"layer": "OTHER", "elevation": 7.0})
    return save_doc(doc, tmp_path / "m.dxf")


def read_layer(path):
    ds = ogr.Open(str(path))
    layer = ds.GetLayer(0)
    rows = [(f.items(), f.GetGeometryRef().Clone()) for f in layer]
    srs = layer.GetSpatialRef()
    return rows, (srs.GetAuthorityCode(None) if srs else None), ds


def test_contours_go_to_a_geopackage_with_their_level_and_order(tmp_path, run_vexmont, model_drawing, store):
    from vexmont_host.settings import section_key

    store.write(section_key("courbes"), "modele", "Standard")
    out = tmp_path / "cn.gpkg"
    done = run_vexmont("export", model_drawing, "--contours", out, "--crs", "EPSG:2154")
    assert done.returncode == 0, done.stderr
    rows, code, _ = read_layer(out)
    assert code == "2154"
    # The stored contour model draws every 5 m as its first order and every
    # metre as its second, both on layer cdn.
    got = sorted((a["level"], a["order"], a["layer"]) for a, _ in rows)
    assert got == [(100.0, 1, "cdn"), (101.0, 2, "cdn"), (103.0, 2, "cdn"), (105.0, 1, "cdn")]
    for attrs, geom in rows:
        assert geom.GetGeometryType() == ogr.wkbLineString25D
        assert {geom.GetZ(i) for i in range(geom.GetPointCount())} == {attrs["level"]}
    ring = next(g for a, g in rows if a["level"] == 103.0)
    assert ring.GetPoint(0) == ring.GetPoint(ring.GetPointCount() - 1)  # a closed line stays closed


def test_triangles_go_out_as_3d_polygons_in_the_format_of_the_extension(tmp_path, run_vexmont, model_drawing):
    out = tmp_path / "tin.shp"
    done = run_vexmont("export", model_drawing, "--faces", out, "--faces-layer", "MNT")
    assert done.returncode == 0, done.stderr
    rows, code, ds = read_layer(out)
    assert ds.GetDriver().GetName() == "ESRI Shapefile" and code is None
    assert len(rows) == 3
    first = rows[0][1].GetGeometryRef(0)
    corners = [first.GetPoint(i) for i in range(first.GetPointCount())]
    assert corners[0] == corners[-1] and sorted(corners[:-1]) == [(0, 0, 100), (0, 10, 110), (10, 0, 100)]
    assert rows[0][0]["slope_pct"] == pytest.approx(100.0)
    assert rows[2][0]["slope_pct"] is None  # vertical: no slope in percent
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".")]  # nothing left behind


def test_contour_layers_named_by_hand_take_their_order_from_the_list(tmp_path, run_vexmont, model_drawing):
    out = tmp_path / "cn.geojson"
    done = run_vexmont("export", model_drawing, "--contours", out, "--contour-layers", "OTHER,cdn")
    assert done.returncode == 0, done.stderr
    rows, _, _ = read_layer(out)
    assert sorted({(a["layer"], a["order"]) for a, _ in rows}) == [("OTHER", 1), ("cdn", 2)]


@pytest.mark.parametrize(
    "args, message",
    [
        (["--contours", "cn.gpkg", "--crs", "EPSG:999999"], "not a coordinate system"),
        (["--faces", "tin.xyz"], "no vector format"),
        ([], "say what to export"),
        (["--faces", "tin.gpkg", "--faces-layer", "NONE"], "no 3D faces on layer NONE"),
    ],
)
def test_a_wrong_export_writes_nothing(tmp_path, run_vexmont, model_drawing, args, message):
    done = run_vexmont("export", model_drawing, *args, cwd=tmp_path)
    assert done.returncode == 1 and message in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["m.dxf"]


# --- the 3D view -------------------------------------------------------------

VIEWER = Path(__file__).resolve().parents[3] / "hostdxf" / "viewer"
SCREENSHOTS = Path(__file__).resolve().parents[3] / "screenshots"


def open_in_chromium(page, shot):
    import json
    import shutil
    import subprocess

    node, chromium = shutil.which("node"), shutil.which("chromium")
    if not node or not chromium or not (VIEWER / "node_modules" / "playwright-core").is_dir():
        pytest.skip("the browser test needs node, Debian's chromium and playwright-core (scripts/deps.sh)")
    # The browser is no part of the engine: it runs without the sanitizer
    # runtimes the sanitizer build preloads into the tests.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
    done = subprocess.run([node, str(VIEWER.parents[1] / "tests" / "browser" / "view_check.mjs"), str(page), str(shot)],
                          capture_output=True, text=True, timeout=180, env={**env, "VX_VIEWER_DIR": str(VIEWER)})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_the_3d_view_opens_in_a_browser_and_shows_the_model(tmp_path, run_vexmont, model_drawing):
    doc_path = model_drawing
    # A 3D polyline as a break line, beside the contours named by hand.
    import ezdxf

    doc = ezdxf.readfile(doc_path)
    doc.modelspace().add_polyline3d([(0, 0, 100), (10, 10, 110)], dxfattribs={"layer": "BREAK"})
    doc.saveas(doc_path)
    page = tmp_path / "view.html"
    done = run_vexmont("view", doc_path, "-o", page, "--faces-layer", "MNT", "--contour-layers", "cdn", "--title", "Test <model>")
    assert done.returncode == 0, done.stderr
    assert "3 triangles" in done.stdout and "4 contour lines" in done.stdout and "1 break lines" in done.stdout
    html = page.read_text()
    assert "<title>Test &lt;model&gt;</title>" in html and "http" not in html.split("<script")[0]
    SCREENSHOTS.mkdir(exist_ok=True)
    state = open_in_chromium(page, SCREENSHOTS / "view_small.png")
    assert state["ready"] and not state["errors"] and not state["consoleErrors"], state
    assert state["requests"] == []  # nothing fetched: the page holds all it shows
    assert state["triangles"] == 3 and state["drawnTriangles"] >= 3
    assert state["lineSegments"] == 6 and state["breakSegments"] == 1
    pick = state["pick"]
    assert pick is not None and 100.0 - 1e-3 <= pick["z"] <= 120.0 + 1e-3 and 0 <= pick["x"] <= 10


def test_the_example_survey_in_3d(tmp_path, run_vexmont):
    survey = Path(__file__).resolve().parents[3] / "examples" / "survey.dxf"
    drawing = tmp_path / "survey.dxf"
    drawing.write_bytes(survey.read_bytes())
    done = run_vexmont("triangulate", drawing, "--batch", "--layer", "MNT", "--points-layer", "TOPO_POINTS",
                       "--breaklines-layer", "BREAKLINES")
    assert done.returncode == 0, done.stderr
    done = run_vexmont("contours", drawing, "--batch", "--faces-layer", "MNT", "--interval", "5", "--minor", "1")
    assert done.returncode == 0, done.stderr
    page = tmp_path / "survey.html"
    done = run_vexmont("view", drawing, "-o", page)
    assert done.returncode == 0, done.stderr
    faces = len(Drawing.open(drawing).faces(["MNT"]))
    SCREENSHOTS.mkdir(exist_ok=True)
    state = open_in_chromium(page, SCREENSHOTS / "view_survey.png")
    assert state["ready"] and not state["consoleErrors"] and not state["errors"], state
    assert state["triangles"] == faces and state["drawnTriangles"] >= faces
    assert state["lineSegments"] > 0
