"""The display commands end to end with the engine: colouring by altitude
and slope, slope arrows, slope labels and the mesh (with its GeoTIFF), on a
model the engine builds from a survey, checked against the model's faces."""

import math

import numpy as np
import pytest

from host_helpers import new_doc, save_doc, survey_points
from vexmont_host import EngineUnavailable, HostError
from vexmont_host.commands._display import legend_entries
from vexmont_host.commands.arrows import arrows
from vexmont_host.commands.colour import colour
from vexmont_host.commands.mesh import mesh
from vexmont_host.commands.slope_labels import slope_labels
from vexmont_host.conversations import triangulate
from vexmont_host.drawing import Drawing
from vexmont_host.settings import PRODUCT_KEY


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


def running(call):
    try:
        return call()
    except EngineUnavailable as e:
        pytest.skip(f"the engine lacks a command: {e}")


@pytest.fixture()
def site(tmp_path, session, store, needs_engine):
    needs_engine(111)
    doc, msp = new_doc()
    for p in survey_points(n=14):
        msp.add_point(tuple(p), dxfattribs={"layer": "TOPO"})
    path = save_doc(doc, tmp_path / "site.dxf")
    put(
        store, "triangulation",
        cbSelPoints=1, points=1, blocs=0, pointsblocs=0, cbFiltCalqPoints=1, edCalqPoints="TOPO",
        cbSelRup=0, cbFiltCalqRup=0, edCalqRup="", cbUseCont=0, cbUseTrous=0,
        edCalqTri="MNT", cbDelCalq=1, cbRapport=0,
    )
    running(lambda: triangulate(path, session=session))
    return path


def model_of(path):
    return np.array([t for f in Drawing.open(path).faces(["MNT"]) for t in f.triangles()])


def plan_area(t):
    (x1, y1), (x2, y2), (x3, y3) = t[0][:2], t[1][:2], t[2][:2]
    return abs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2


def locate(model, x, y):
    """The triangle holding (x, y) and its barycentric altitude there."""
    for t in model:
        (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = t
        det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
        l1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / det
        l2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / det
        l3 = 1 - l1 - l2
        if min(l1, l2, l3) >= -1e-12:
            return t, l1 * z1 + l2 * z2 + l3 * z3
    return None, None


def gradient(t):
    a, b, c = np.asarray(t, dtype=float)
    n = np.cross(b - a, c - a)
    return np.array([-n[0] / n[2], -n[1] / n[2]])


def test_altitude_classes_cover_the_model_once_in_their_colours(site, session, store, tmp_path):
    put(store, "coloration", calque="COULEURS", face3d=1, solide=0, effcalqcol=1, insleg=1, decleg=1)
    r = running(lambda: colour(site, by="altitude", faces_layer="MNT", session=session))
    model = model_of(site)
    drawing = Drawing.open(site)
    faces = [e for e in drawing.msp if e.dxf.layer == "COULEURS" and e.dxftype() == "3DFACE"]
    assert len(faces) == r.pieces > len(model)
    total = 0.0
    colours = {c[0]: c[3] for c in r.classes}
    for e in faces:
        t = [tuple(e.dxf.vtx0), tuple(e.dxf.vtx1), tuple(e.dxf.vtx2)]
        total += plan_area(t)
        z = sum(p[2] for p in t) / 3
        k = next(n for n, a, b, _, _ in r.classes if a - 1e-9 <= z <= b + 1e-9)
        assert e.dxf.color == colours[k]
    assert math.isclose(total, sum(plan_area(t) for t in model), rel_tol=1e-9)
    # The classes travel with the drawing, for the picture's legend.
    title, classes = legend_entries(drawing.doc)["COULEURS"]
    assert title == "Altitudes" and len(classes) == 10
    assert any(e.dxftype() == "TEXT" and e.dxf.layer == "COULEURS" for e in drawing.msp)


def test_slope_classes_take_whole_faces(site, session, store):
    put(store, "coloration2", calque="PENTES", face3d=0, solide=1, effcalqcol=1, insleg=0)
    r = running(lambda: colour(site, by="slope", faces_layer="MNT", session=session))
    model = model_of(site)
    solids = [e for e in Drawing.open(site).msp if e.dxf.layer == "PENTES" and e.dxftype() == "SOLID"]
    assert len(solids) == r.pieces == len(model)
    assert [c[4] for c in r.classes] and all(a < b for _, a, b, _, _ in r.classes)


def test_every_arrow_points_down_its_face(site, session, store):
    put(store, "fpentes", calque="FLECHES", echfleche=2.5, effcalq=1, alignSurFace=0, rbLibre=1, rbQuant=0, rbInterv=0)
    r = running(lambda: arrows(site, faces_layer="MNT", session=session))
    model = model_of(site)
    inserts = [e for e in Drawing.open(site).msp if e.dxftype() == "INSERT" and e.dxf.layer == "FLECHES"]
    assert len(inserts) == r.arrows == len(model)
    for e in inserts[::7]:
        x, y, z = e.dxf.insert
        t, zt = locate(model, x, y)
        assert t is not None and abs(zt - z) <= 1e-9
        g = gradient(t)
        # The block points along +y; turned by the insert's rotation it
        # points down the slope.
        a = math.radians(e.dxf.rotation)
        direction = np.array([-math.sin(a), math.cos(a)])
        np.testing.assert_allclose(direction, -g / np.hypot(*g), atol=1e-9)
        assert e.dxf.xscale == 2.5


def test_aligned_arrows_lie_on_their_faces(site, session, store):
    put(store, "fpentes", calque="FLECHES", echfleche=1, effcalq=1, alignSurFace=1, rbLibre=1, rbQuant=0, rbInterv=0)
    running(lambda: arrows(site, faces_layer="MNT", session=session))
    model = model_of(site)
    drawing = Drawing.open(site)
    inserts = [e for e in drawing.msp if e.dxftype() == "INSERT" and e.dxf.layer == "FLECHES"]
    for e in inserts[::11]:
        tip = [v for v in e.virtual_entities() if v.dxftype() == "LINE"][0]
        start, end = np.array(tip.dxf.start), np.array(tip.dxf.end)
        t, z = locate(model, *((start + end) / 2)[:2])
        g = gradient(t)
        # Along the face (its slope), and downhill.
        d = end - start
        assert abs(d[2] - (g[0] * d[0] + g[1] * d[1])) <= 1e-6
        assert d[2] <= 1e-12


def test_slope_labels_write_the_slope_at_each_position(site, session, store):
    put(store, "cotapentes", calque="COTES", calqueMNT="MNT", httxt=1.5, prefix="i=", decimals=2, couleur=1)
    model = model_of(site)
    inside = [(31.5, 42.25), (77.0, 18.0)]
    r = running(lambda: slope_labels(site, inside + [(-500.0, 3.0)], session=session))
    assert r.outside == [(-500.0, 3.0)] and any("outside" in n for n in session.notes)
    texts = [e for e in Drawing.open(site).msp if e.dxftype() == "TEXT" and e.dxf.layer == "COTES"]
    assert len(texts) == 2
    for (x, y), text in zip(inside, texts):
        t, _ = locate(model, x, y)
        assert text.dxf.text == f"i={np.hypot(*gradient(t)) * 100:.2f} %"
        assert text.dxf.height == 1.5 and text.dxf.color == 1


def test_mesh_nodes_lie_on_the_model_and_the_geotiff_holds_them(site, session, store, tmp_path):
    gdal = pytest.importorskip("osgeo.gdal")
    put(store, "mailles", calque="MAILLE", maille2=1, maille1=0, groupe=0, m2x="7.5", m2y="5.0", m2z="1.000", socle=0)
    tif = tmp_path / "grid.tif"
    r = running(lambda: mesh(site, faces_layer="MNT", geotiff=tif, session=session))
    model = model_of(site)
    faces = [e for e in Drawing.open(site).msp if e.dxftype() == "3DFACE" and e.dxf.layer == "MAILLE"]
    assert len(faces) == r.quads == sum(r.bands) > 0
    nodes = {}
    for e in faces:
        for v in (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3):
            nodes[(round(v[0], 6), round(v[1], 6))] = v[2]
    for (x, y), z in list(nodes.items())[::5]:
        _, zt = locate(model, x, y)
        assert zt is not None and abs(zt - z) <= 1e-9 * max(1.0, abs(zt))
    ds = gdal.Open(str(tif))
    assert (ds.RasterXSize, ds.RasterYSize) == (r.nx, r.ny)
    x0, dx, _, y0, _, dy = ds.GetGeoTransform()
    band = ds.GetRasterBand(1)
    grid = band.ReadAsArray()
    nodata = band.GetNoDataValue()
    for (x, y), z in nodes.items():
        col, row = int(math.floor((x - x0) / dx)), int(math.floor((y - y0) / dy))
        assert grid[row, col] == z
    # The corners of the model's extent are off the survey's hull.
    assert (grid == nodata).any()
    assert (grid != nodata).sum() == len(nodes)


def test_the_mesh_as_polygon_meshes_with_a_base(site, session, store):
    put(store, "mailles", calque="MAILLE", maille2=0, maille1=1, groupe=1, m2x="10", m2y="10", m2z="2.000", socle=1)
    r = running(lambda: mesh(site, faces_layer="MNT", corners=[(-20, -20), (150, -20), (150, 150)], session=session))
    model = model_of(site)
    low = model[:, :, 2].min()
    meshes = [e for e in Drawing.open(site).msp if e.dxftype() == "POLYLINE" and e.dxf.layer == "MAILLE"]
    assert meshes and all(m.is_poly_face_mesh or m.is_polygon_mesh for m in meshes)
    # With the base every node has an altitude: one mesh per band.
    assert len(meshes) == r.ny - 1 and r.quads == (r.nx - 1) * (r.ny - 1)
    zs = [v.dxf.location[2] for m in meshes for v in m.vertices]
    assert min(zs) < low  # the base, below the model
    assert max(zs) > model[:, :, 2].max()  # exaggerated by 2


def test_the_commands_from_the_command_line(site, run_vexmont, store, tmp_path):
    put(store, "coloration", calque="COULEURS", effcalqcol=1)
    put(store, "mailles", calque="MAILLE", m2x="10", m2y="10", m2z="1", socle=0)
    for args in (["colour", site, "--by", "altitude", "--faces-layer", "MNT"],
                 ["mesh", site, "--faces-layer", "MNT", "--geotiff", tmp_path / "g.tif"],
                 ["slope-labels", site, "--faces-layer", "MNT", "--at=40,40"]):
        done = run_vexmont(*args, "--batch")
        if done.returncode == 4:
            pytest.skip(done.stderr)
        assert done.returncode == 0, done.stderr
    png = tmp_path / "site.png"
    done = run_vexmont("render", site, "-o", png)
    assert done.returncode == 0 and png.stat().st_size > 0
    done = run_vexmont("slope-labels", site, "--at", "nowhere", "--batch")
    assert done.returncode == 1 and "not a position" in done.stderr


def test_a_layer_without_faces_is_refused(site, session):
    with pytest.raises(HostError, match="no 3D face"):
        colour(site, by="altitude", faces_layer="NOTHING", session=session)


def test_a_turned_grid_keeps_its_nodes_in_the_geotiff(site, session, store, tmp_path):
    gdal = pytest.importorskip("osgeo.gdal")
    put(store, "mailles", calque="MAILLE", maille2=1, maille1=0, groupe=0, m2x="6", m2y="4", m2z="1.000", socle=0)
    tif = tmp_path / "turned.tif"
    corners = [(20.0, -5.0), (120.0, 45.0), (95.0, 95.0)]  # X along (2, 1), Y along (-1, 2)
    r = running(lambda: mesh(site, faces_layer="MNT", corners=corners, geotiff=tif, session=session))
    ds = gdal.Open(str(tif))
    inverse = gdal.InvGeoTransform(ds.GetGeoTransform())
    grid = ds.GetRasterBand(1).ReadAsArray()
    faces = [e for e in Drawing.open(site).msp if e.dxftype() == "3DFACE" and e.dxf.layer == "MAILLE"]
    assert len(faces) == r.quads > 0
    for e in faces[::3]:
        for v in (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3):
            col, row = gdal.ApplyGeoTransform(inverse, v[0], v[1])
            # Node centres sit in the middle of their pixels.
            assert abs(col % 1 - 0.5) < 1e-6 and abs(row % 1 - 0.5) < 1e-6
            assert grid[int(row), int(col)] == v[2]
