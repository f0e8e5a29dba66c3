"""vexmont outline, check, stats, verify, solid and summits, run as a user
runs them, with the results checked independently of the engine: scipy's
hull, shapely's polygons, numpy's sums, the volume of step 151."""

import shutil

import numpy as np
import pytest

from host_helpers import ROOT, new_doc, save_doc
from vexmont_host.drawing import Drawing
from vexmont_host.settings import PRODUCT_KEY

EXAMPLE = ROOT / "examples" / "survey.dxf"
DEM = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


@pytest.fixture(scope="module")
def needs_checks(host, layout):
    import vexmont

    from conftest import engine_lacks

    missing = engine_lacks(vexmont.CreateObject("vexmont6.vxmt6"), 72, 75)
    if missing is not None:
        pytest.skip(f"the engine does not have command {missing} yet")


@pytest.fixture(scope="module")
def modelled(tmp_path_factory, run_vexmont, store, needs_checks):
    path = tmp_path_factory.mktemp("checks") / "survey.dxf"
    shutil.copy(EXAMPLE, path)
    put(store, "triangulation", cbSelPoints=1, points=1, cbFiltCalqPoints=1, edCalqPoints="TOPO_POINTS", cbSelRup=1,
        cbFiltCalqRup=1, edCalqRup="BREAKLINES", cbUseCont=1, cbUseTrous=1, edCalqTri="MNT", cbDelCalq=1, cbRapport=0)
    r = run_vexmont("triangulate", path, "--batch", "--outline-layer", "OUTLINE", "--hole-layer", "HOLES")
    assert r.returncode == 0, r.stderr
    return path


def dem_points(n, seed=4):
    """n points sampled from the real Jacksboro fault DEM (public domain)."""
    data = np.load(DEM)
    z = data["elevation"].astype(np.float64)
    rng = np.random.default_rng(seed)
    i = rng.integers(0, z.shape[0], n)
    j = rng.integers(0, z.shape[1], n)
    x = j * 30.0 + rng.uniform(0, 5, n)
    y = i * 30.0 + rng.uniform(0, 5, n)
    return np.column_stack([x + 500000.0, y + 4000000.0, z[i, j]])


def point_drawing(path, pts):
    doc, msp = new_doc()
    for p in pts:
        msp.add_point(tuple(p), dxfattribs={"layer": "TOPO"})
    return save_doc(doc, path)


def outline_of(path, layer):
    lines = [p for p in Drawing.open(path).polylines([layer]) if p.kind == "3d"]
    assert len(lines) == 1 and lines[0].closed
    return lines[0].points


def test_outline_hull_is_scipys_and_the_dug_outline_is_simple_and_holds_every_point(
        tmp_path, run_vexmont, store, needs_checks):
    from scipy.spatial import ConvexHull
    from shapely.geometry import Point, Polygon

    pts = dem_points(20000)
    path = point_drawing(tmp_path / "dem.dxf", pts)
    put(store, "contourmnt", points=1, blocs=0, pointsblocs=0, calquecont="HULL")
    r = run_vexmont("outline", path, "--batch")
    assert r.returncode == 0, r.stderr
    assert "hull's longest edge" in r.stdout
    hull = outline_of(path, "HULL")
    expected = {tuple(np.round(pts[i, :2], 6)) for i in ConvexHull(pts[:, :2]).vertices}
    assert {tuple(np.round(p[:2], 6)) for p in hull} == expected

    put(store, "contourmnt", calquecont="DUG")
    r = run_vexmont("outline", path, "--max-edge", "150", "--batch")
    assert r.returncode == 0, r.stderr
    ring = outline_of(path, "DUG")
    assert len(ring) > 3 * len(hull)
    poly = Polygon(ring[:, :2])
    assert poly.is_valid and poly.exterior.is_simple
    grown = poly.buffer(1e-6)
    assert all(grown.contains(Point(x, y)) for x, y in pts[::7, :2])
    edges = np.hypot(*np.diff(np.vstack([ring, ring[:1]])[:, :2], axis=0).T)
    assert float(r.stdout.split("longest edge ")[-1].split(",")[0]) == pytest.approx(edges.max(), abs=1e-3)


def test_outline_refuses_points_in_a_line(tmp_path, run_vexmont, store, needs_checks):
    path = point_drawing(tmp_path / "line.dxf", [(i, 5.0, 1.0) for i in range(6)])
    put(store, "contourmnt", points=1, blocs=0, pointsblocs=0, calquecont="HULL")
    r = run_vexmont("outline", path, "--batch")
    assert r.returncode != 0
    assert "one line" in r.stderr


def test_stats_totals_are_numpys_and_the_faces_are_numbered(modelled, run_vexmont, store, tmp_path):
    path = tmp_path / "s.dxf"
    shutil.copy(modelled, path)
    put(store, "stats", calque1="MNT", numeroter=1, calque="NUMEROS", cbDelCalq=1, httxt="2", ecritfic=1)
    r = run_vexmont("stats", path, "--batch")
    assert r.returncode == 0, r.stderr
    tris = np.array([t for f in Drawing.open(path).faces(["MNT"]) for t in f.triangles()])
    a, b, c = tris[:, 0], tris[:, 1], tris[:, 2]
    plan = 0.5 * np.abs((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0]))
    surf = 0.5 * np.linalg.norm(np.cross(b - a, c - a), axis=1)
    zlow = tris[:, :, 2].min(axis=1)
    vol = plan * (tris[:, :, 2].sum(axis=1) - 3 * zlow) / 3
    out = dict(line.split(":", 1) for line in r.stdout.splitlines() if ":" in line)
    assert int(out["faces"]) == len(tris)
    assert float(out["plan area"].split()[0]) == pytest.approx(plan.sum(), rel=1e-9, abs=1e-3)
    assert float(out["surface area"].split()[0]) == pytest.approx(surf.sum(), rel=1e-9, abs=1e-3)
    assert float(out["volume above each face's lowest corner"].split()[0]) == pytest.approx(vol.sum(), rel=1e-9, abs=1e-3)
    report = path.with_name("s_faces.txt")
    lines = report.read_bytes().decode("cp1252").split("\r\n")
    assert lines[0] == "=" * 94
    assert len([l for l in lines if l[:10].strip().isdigit()]) == len(tris)
    per_face = np.array([float(l[10:25]) for l in lines if l[:10].strip().isdigit()])
    assert per_face.sum() == pytest.approx(plan.sum(), rel=1e-6)
    texts = [e for e in Drawing.open(path).msp if e.dxftype() == "TEXT" and e.dxf.layer == "NUMEROS"]
    assert len(texts) == len(tris)


def test_stats_report_in_a_missing_folder_is_refused(modelled, run_vexmont, store, tmp_path):
    import json

    answers = tmp_path / "answers.json"
    answers.write_text(json.dumps({"dialogs": [{"form": "frmStats", "actions": [
        {"check": "ecritfic"}, {"set": "fic", "text": str(tmp_path / "no" / "such" / "r.txt")},
        {"click": "btAppliquer"}]}]}))
    r = run_vexmont("stats", modelled, "--answers", answers)
    assert r.returncode != 0
    assert "dossier n'existe pas" in r.stderr
    assert not (tmp_path / "no").exists()


def test_check_moves_duplicate_and_steep_faces_once_per_partner(tmp_path, run_vexmont, store, needs_checks):
    doc, msp = new_doc()
    tri = [(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 10, 0)]
    msp.add_3dface(tri, dxfattribs={"layer": "MNT"})
    msp.add_3dface(tri, dxfattribs={"layer": "MNT"})
    msp.add_3dface([(10, 0, 0), (10, 10, 0), (0, 10, 0), (0, 10, 0)], dxfattribs={"layer": "MNT"})
    msp.add_3dface([(30, 0, 0), (31, 0, 0), (30, 1, 40), (30, 1, 40)], dxfattribs={"layer": "MNT"})
    path = save_doc(doc, tmp_path / "faces.dxf")
    put(store, "controlemnt", calque1="MNT", superpose=1, surfmin=0, pentemax=1, pentemaxval="100", calque="ERR")
    r = run_vexmont("check", path, "--batch")
    assert r.returncode == 0, r.stderr
    assert "1 coinciding with another face" in r.stdout
    assert "1 steeper than the maximum slope" in r.stdout
    assert "0 overlapping another face" in r.stdout
    layers = [e.dxf.layer for e in Drawing.open(path).msp if e.dxftype() == "3DFACE"]
    assert layers.count("ERR") == 2


def test_summits_on_the_example_are_local_extremes(modelled, run_vexmont, store, tmp_path):
    path = tmp_path / "h.dxf"
    shutil.copy(modelled, path)
    put(store, "pthautbas", calque1="MNT", chhaut=1, calquehaut="HAUTS", coulhaut=1, chbas=1, calquebas="BAS",
        coulbas=5, rayon="3", minmaxonly=0, effcalq=1)
    r = run_vexmont("summits", path, "--batch")
    assert r.returncode == 0, r.stderr
    d = Drawing.open(path)
    tris = np.array([t for f in d.faces(["MNT"]) for t in f.triangles()])
    circles = {l: [e.dxf.center for e in d.msp if e.dxftype() == "CIRCLE" and e.dxf.layer == l] for l in ("HAUTS", "BAS")}
    assert circles["HAUTS"] and circles["BAS"]
    for layer, sign in (("HAUTS", 1), ("BAS", -1)):
        for c in circles[layer]:
            at = np.all(np.abs(tris[:, :, :2] - np.array(c)[:2]) < 1e-6, axis=2)
            faces = np.nonzero(at.any(axis=1))[0]
            assert len(faces)
            for f in faces:
                k = int(np.nonzero(at[f])[0][0])
                others = np.delete(tris[f, :, 2], k)
                assert np.all(sign * (tris[f, k, 2] - others) > 0)
    put(store, "pthautbas", minmaxonly=1)
    r = run_vexmont("summits", path, "--batch")
    assert "1 summit," in r.stdout or "0 summits," in r.stdout


def mesh_of(entity):
    v = np.array([tuple(p) for p in entity.vertices])
    return v, [tuple(f) for f in entity.faces]


def signed_volume(v, faces):
    total = 0.0
    for f in faces:
        for k in range(1, len(f) - 1):
            total += np.dot(v[f[0]], np.cross(v[f[k]], v[f[k + 1]]))
    return total / 6.0


def test_solid_is_watertight_and_holds_the_volume_of_step_151(modelled, run_vexmont, store, tmp_path, host):
    import vexmont

    path = tmp_path / "solid.dxf"
    shutil.copy(modelled, path)
    put(store, "acis", calque1="MNT", calque="SOLIDE", volunique=1)
    r = run_vexmont("solid", path, "--base", "50", "--batch")
    assert r.returncode == 0, r.stderr
    d = Drawing.open(path)
    meshes = [e for e in d.msp if e.dxftype() == "MESH" and e.dxf.layer == "SOLIDE"]
    assert len(meshes) == 1
    v, faces = mesh_of(meshes[0])
    edges = {}
    for f in faces:
        for k in range(len(f)):
            e = tuple(sorted((f[k], f[(k + 1) % len(f)])))
            edges[e] = edges.get(e, 0) + 1
    assert set(edges.values()) == {2}
    tris = np.array([t for f in d.faces(["MNT"]) for t in f.triangles()])
    eng = vexmont.CreateObject("vexmont6.vxmt6")
    eng.AXPoints = np.ascontiguousarray(tris.reshape(-1))
    eng.AXData = [50.0]
    eng.lance("151")
    above = float(list(eng.AXData)[5])
    eng.lance("157")
    assert signed_volume(v, faces) == pytest.approx(above, rel=1e-9)

    stl = tmp_path / "terrain.stl"
    put(store, "acis", volunique=0)
    r = run_vexmont("solid", path, "--base", "50", "-o", stl, "--batch")
    assert r.returncode == 0, r.stderr
    assert stl.read_text().startswith("solid")
    assert float(r.stdout.split("volume ")[1].split()[0]) == pytest.approx(above, rel=1e-6)


def test_verify_marks_superposed_points_and_crossings(tmp_path, run_vexmont, store, needs_checks):
    doc, msp = new_doc()
    for p in [(0, 0, 5), (0.004, 0, 3), (50, 50, 1), (50.003, 50.001, 9)]:
        msp.add_point(p, dxfattribs={"layer": "TOPO"})
    msp.add_polyline3d([(0, 0, 0), (10, 10, 10)], dxfattribs={"layer": "LIG"})
    msp.add_polyline3d([(0, 10, 4), (10, 0, 4)], dxfattribs={"layer": "LIG"})
    msp.add_polyline3d([(0, 10, 4), (10, 0, 4)], dxfattribs={"layer": "LIG"})
    path = save_doc(doc, tmp_path / "v.dxf")
    put(store, "verifdessin", points=1, blocs=0, pointsblocs=0, checkpdoub=1, rayrech="0.01", keepbas=1, keephaut=0,
        checkzp=0, markpoint=1, changerlay=1, calque="DOUBLES", checkinterpol=1, markint=1, checkzpol=0,
        taillemark="0.5")
    r = run_vexmont("verify", path, "--batch")
    assert r.returncode == 0, r.stderr
    assert "superposed points: 2" in r.stdout
    assert "overlapping 3D polyline segments: 1" in r.stdout
    assert "crossings between 3D polylines: 1" in r.stdout
    d = Drawing.open(path)
    moved = sorted(tuple(e.dxf.location) for e in d.msp if e.dxftype() == "POINT" and e.dxf.layer == "DOUBLES")
    assert [p[2] for p in moved] == [5.0, 9.0]  # the lowest of each pair stays where it was
    assert sum(1 for e in d.msp if e.dxftype() == "INSERT" and e.dxf.name == "MARQUE") == 4


def test_merged_solid_stays_watertight_where_the_boundary_touches_itself():
    from vexmont_host import HostError
    from vexmont_host.commands.solid import _upward, merged, mesh_volume, prism

    # Two faces meeting at one corner (a bow tie), and a strip with a square
    # hole whose corner touches the outer edge's vertex.
    bow = np.array([[(0, 0, 5), (2, 0, 6), (1, 1, 7)], [(1, 1, 7), (2, 2, 5), (0, 2, 6)]], dtype=float)
    tris = _upward(bow)
    v, faces = merged(tris, 0.0)
    edges = {}
    for f in faces:
        for k in range(len(f)):
            e = tuple(sorted((f[k], f[(k + 1) % len(f)])))
            edges[e] = edges.get(e, 0) + 1
    assert set(edges.values()) == {2}
    expected = sum(mesh_volume(*prism(t, 0.0)) for t in tris)
    assert mesh_volume(v, faces) == pytest.approx(expected, rel=1e-12)
    with pytest.raises(HostError):
        merged(np.array([bow[0], bow[0]]), 0.0)
