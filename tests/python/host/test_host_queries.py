"""vexmont section, drape, identify, export-points and extremes on the
example survey, as a user runs them: what they print, draw and write."""

import shutil

import numpy as np
import pytest

from host_helpers import ROOT
from vexmont_host.drawing import Drawing
from vexmont_host.settings import PRODUCT_KEY

EXAMPLE = ROOT / "examples" / "survey.dxf"


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


@pytest.fixture(scope="module")
def modelled(tmp_path_factory, run_vexmont, store, needs_engine_module):
    path = tmp_path_factory.mktemp("queries") / "survey.dxf"
    shutil.copy(EXAMPLE, path)
    put(store, "triangulation", cbSelPoints=1, points=1, cbFiltCalqPoints=1, edCalqPoints="TOPO_POINTS", cbSelRup=1,
        cbFiltCalqRup=1, edCalqRup="BREAKLINES", cbUseCont=1, cbUseTrous=1, edCalqTri="MNT", cbDelCalq=1, cbRapport=0)
    r = run_vexmont("triangulate", path, "--batch", "--outline-layer", "OUTLINE", "--hole-layer", "HOLES")
    assert r.returncode == 0, r.stderr
    return path


@pytest.fixture(scope="module")
def needs_engine_module(host, layout):
    import vexmont

    from conftest import engine_lacks

    missing = engine_lacks(vexmont.CreateObject("vexmont6.vxmt6"), 261, 223, 163)
    if missing is not None:
        pytest.skip(f"the engine does not have command {missing} yet")


def extent(path):
    faces = np.array([t for f in Drawing.open(path).faces(["MNT"]) for t in f.triangles()]).reshape(-1, 3)
    return faces.min(axis=0), faces.max(axis=0)


def test_section_draws_the_profile_its_frame_and_texts(modelled, run_vexmont, store, tmp_path):
    lo, hi = extent(modelled)
    put(store, "insercoupe", calque="COUPE", nomcoupe="Coupe A-A", httxt=40, crealt=1, ligrapAlt=1, credis=1,
        edHtTxtSimp=15, edLongTiret=20, DistMini=50)
    out = tmp_path / "section.dxf"
    start = f"{lo[0] - 300:.1f},{(lo[1] + hi[1]) / 2:.1f}"
    end = f"{(lo[0] + hi[0]) / 2:.1f},{hi[1] - 200:.1f}"
    r = run_vexmont("section", modelled, "--from", start, "--to", end, "--faces-layer", "MNT", "-o", out)
    assert r.returncode == 0, r.stderr
    assert "start off the model" in r.stdout or "the start" in r.stdout
    d = Drawing.open(out)
    kinds = [e.dxftype() for e in d.msp if e.dxf.layer == "COUPE"]
    assert kinds.count("LWPOLYLINE") == 1
    texts = [e.dxf.text for e in d.msp if e.dxf.layer == "COUPE" and e.dxftype() == "TEXT"]
    assert "Coupe A-A" in texts
    assert sum(1 for e in d.msp if e.dxf.layer == "COUPE" and e.dxftype() == "LINE" and e.dxf.color == 1) == 1
    assert len(texts) > 20
    picture = tmp_path / "section.png"
    r = run_vexmont("render", out, "-o", picture, "--layers", "MNT,COUPE")
    assert r.returncode == 0, r.stderr
    assert picture.stat().st_size > 10000


def test_drape_draws_3d_polylines_on_the_model(modelled, run_vexmont, store, tmp_path):
    lo, hi = extent(modelled)
    d = Drawing.open(modelled)
    c = (lo + hi) / 2
    d.msp.add_line((lo[0] + 100, lo[1] + 300), (hi[0] - 300, hi[1] - 300), dxfattribs={"layer": "ROADS"})
    d.msp.add_arc((c[0], c[1] + 800), 250, 0, 120, dxfattribs={"layer": "ROADS"})
    d.msp.add_lwpolyline([(c[0] - 900, c[1] - 900), (c[0] - 400, c[1] - 800), (c[0] - 100, c[1] - 1000)],
                         dxfattribs={"layer": "ROADS"})
    d.msp.add_point((c[0] + 500, c[1] - 500), dxfattribs={"layer": "ROADS"})
    src = tmp_path / "roads.dxf"
    d.doc.saveas(src)
    put(store, "projection", calque1="MNT", calque="DRAPE", fleche="0.5", extonly=0)
    r = run_vexmont("drape", src, "--layer", "ROADS")
    assert r.returncode == 0, r.stderr
    assert "4 of 4 objects" in r.stdout
    out = Drawing.open(src)
    lines = [p for p in out.polylines(["DRAPE"], kinds=("3d",))]
    assert len(lines) == 3
    # The straight road gains a vertex at every edge it crosses.
    assert max(len(p.points) for p in lines) > 50
    assert all(np.ptp(p.points[:, 2]) > 0 for p in lines)
    assert len(out.points(["DRAPE"])) == 1


def test_identify_prints_altitude_slope_and_direction(modelled, run_vexmont, store, tmp_path):
    lo, hi = extent(modelled)
    c = (lo + hi) / 2
    put(store, "idpoint", calqueMNT="MNT", crepoints=1, calquepoints="IDPTS", httxt=20, nbdec=2)
    out = tmp_path / "id.dxf"
    r = run_vexmont("identify", modelled, "--at", f"{c[0]:.2f},{c[1] - 1500:.2f}", f"--at={lo[0] - 50},{lo[1]}",
                    "-o", out)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert "altitude" in lines[0] and "slope" in lines[0] and "deg" in lines[0]
    assert "off the model" in lines[1]
    d = Drawing.open(out)
    assert len(d.points(["IDPTS"])) == 1
    r = run_vexmont("identify", modelled, "--at", "nan,3")
    assert r.returncode == 1
    assert "not a position" in r.stderr


def test_export_points_writes_the_vertices(modelled, run_vexmont, store, tmp_path):
    put(store, "exportmnt", expN=1, expX=1, expY=1, expZ=1, separe=2, startAt=1)
    out = tmp_path / "points.txt"
    r = run_vexmont("export-points", modelled, "-o", out, "--faces-layer", "MNT")
    assert r.returncode == 0, r.stderr
    raw = out.read_bytes()
    lines = raw.split(b"\r\n")
    assert lines[-1] == b""
    assert lines[0].startswith(b"1;") and lines[0].count(b";") == 3
    assert f"{out}: {len(lines) - 1} points" in r.stdout
    missing = tmp_path / "no" / "points.txt"
    r = run_vexmont("export-points", modelled, "-o", missing, "--faces-layer", "MNT")
    assert r.returncode == 1
    assert not missing.exists()


def test_extremes_circles_the_lowest_and_highest_points(modelled, run_vexmont, store, tmp_path):
    put(store, "zminmax", calque1="MNT", calquemin="ZMIN", calquemax="ZMAX", rayon=50, coulmin=5, coulmax=1)
    out = tmp_path / "ext.dxf"
    r = run_vexmont("extremes", modelled, "-o", out)
    assert r.returncode == 0, r.stderr
    lo, hi = extent(modelled)
    assert f"lowest {lo[2]:.3f}" in r.stdout and f"highest {hi[2]:.3f}" in r.stdout
    d = Drawing.open(out)
    circles = [e for e in d.msp if e.dxftype() == "CIRCLE"]
    assert {e.dxf.layer for e in circles} == {"ZMIN", "ZMAX"}
    assert all(e.dxf.radius == 50 for e in circles)
