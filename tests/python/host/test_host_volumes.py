"""vexmont volume and vexmont cutfill as a user runs them: the figures
printed and reported, the zones and lines drawn as the dialogs' settings
ask, the picture, and the refusals that leave the drawing alone."""

import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.settings import PRODUCT_KEY


def grid_faces(msp, layer, z, n=5, size=10.0):
    h = size / n
    for i in range(n):
        for j in range(n):
            xa, xb, ya, yb = i * h, (i + 1) * h, j * h, (j + 1) * h
            p = lambda x, y: (x, y, z(x, y))  # noqa: E731
            msp.add_3dface([p(xa, ya), p(xb, ya), p(xb, yb), p(xb, yb)], dxfattribs={"layer": layer})
            msp.add_3dface([p(xa, ya), p(xb, yb), p(xa, yb), p(xa, yb)], dxfattribs={"layer": layer})


@pytest.fixture()
def site(tmp_path):
    doc, msp = new_doc()
    doc.header["$INSUNITS"] = 6
    grid_faces(msp, "GROUND", lambda x, y: x)  # a slope, z = x on 10 m × 10 m
    grid_faces(msp, "DESIGN", lambda x, y: 3.0, n=3)
    return save_doc(doc, tmp_path / "site.dxf")


def write(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, value)


def figures(stdout):
    out = {}
    for line in stdout.splitlines():
        parts = line.rsplit(None, 2)
        if len(parts) == 3:
            try:
                out[parts[0].strip()] = float(parts[1])
            except ValueError:
                pass
    return out


def test_help_names_the_plane_and_model_options(run_vexmont):
    done = run_vexmont("volume", "--help")
    assert done.returncode == 0
    for text in ["--plane Z", "--plane-equation A,B,C,D", "--faces-layer LAYER", "--batch", "_volume.txt"]:
        assert text in done.stdout
    done = run_vexmont("cutfill", "--help")
    for text in ["--model1-layer LAYER", "--model2-layer LAYER", "--balance", "--tolerance T", "--percent", "_cutfill.txt"]:
        assert text in done.stdout


def test_volume_prints_and_reports_the_figures_and_draws_the_zones_and_lines(run_vexmont, store, site, needs_engine):
    needs_engine("157")
    write(store, "volumes", calque1="GROUND", crecol="1", calquecol="ZONES", ncoul0="1", ncoul1="5", ncoul2="3",
          effcalqcol="1", crelig="1", calquelig="LINES", lig2d="0", lig3d="1", effcalqlig="1", groupe="1")
    done = run_vexmont("volume", site, "--batch", "--plane", "5")
    assert done.returncode == 0, done.stderr
    f = figures(done.stdout)
    assert f["volume above the plane"] == pytest.approx(125.0, abs=1e-3)
    assert f["volume below the plane"] == pytest.approx(125.0, abs=1e-3)
    assert f["plan area above"] == pytest.approx(50.0, abs=1e-3)
    assert "m³" in done.stdout and "m²" in done.stdout
    report = (site.parent / "site_volume.txt").read_text(encoding="utf-8")
    assert "z = 5" in report and "125.000 m³" in report
    assert (site.parent / "site.dxf.bak").exists() or (site.parent / "site.bak").exists()

    import ezdxf

    doc = ezdxf.readfile(site)
    zones = [e for e in doc.modelspace() if e.dxf.layer == "ZONES"]
    colours = {e.dxf.color for e in zones}
    assert colours == {1, 5}  # above in colour 1, below in colour 5, nothing in the plane
    lines = [e for e in doc.modelspace() if e.dxf.layer == "LINES"]
    assert len(lines) == 1 and lines[0].dxftype() == "POLYLINE" and lines[0].is_3d_polyline
    xs = [v.dxf.location[0] for v in lines[0].vertices]
    assert np.allclose(xs, 5.0)
    assert len(doc.groups) == 2

    # Run again: the layers are emptied first, so nothing is drawn twice.
    done = run_vexmont("volume", site, "--batch", "--plane", "5")
    assert done.returncode == 0, done.stderr
    doc = ezdxf.readfile(site)
    assert len([e for e in doc.modelspace() if e.dxf.layer == "ZONES"]) == len(zones)


def test_an_inclined_plane_and_flat_lines(run_vexmont, store, site, needs_engine):
    needs_engine("157")
    write(store, "volumes", calque1="GROUND", crecol="0", crelig="1", calquelig="LINES", lig2d="1", lig3d="0")
    # z = 0.5·x + 2.5 crosses z = x at x = 5.
    done = run_vexmont("volume", site, "--batch", "--plane-equation=-0.5,0,1,-2.5")
    assert done.returncode == 0, done.stderr
    f = figures(done.stdout)
    # Above: ∫ (x - 0.5x - 2.5) over x in 5..10, times 10 = 10·6.25 = 62.5.
    assert f["volume above the plane"] == pytest.approx(62.5, abs=1e-3)
    assert f["volume below the plane"] == pytest.approx(62.5, abs=1e-3)
    import ezdxf

    lines = [e for e in ezdxf.readfile(site).modelspace() if e.dxf.layer == "LINES"]
    assert len(lines) == 1 and lines[0].dxftype() == "LWPOLYLINE"


@pytest.mark.parametrize(
    "args, message",
    [
        (["--plane-equation", "1,0,0,-5"], "vertical"),
        (["--plane-equation", "1,2,3"], "four numbers"),
        (["--plane", "nan"], "finite"),
        (["--plane", "5", "--faces-layer", "NOTHING"], "holds no 3D face"),
    ],
)
def test_a_refused_volume_leaves_the_drawing_alone(run_vexmont, store, site, args, message, needs_engine):
    needs_engine("157")
    write(store, "volumes", calque1="GROUND", crecol="1", calquecol="ZONES")
    before = site.read_bytes()
    done = run_vexmont("volume", site, "--batch", *args)
    assert done.returncode == 1
    assert message in done.stderr
    assert site.read_bytes() == before
    assert not (site.parent / "site_volume.txt").exists()


def test_cutfill_raw_and_balanced(run_vexmont, store, site, needs_engine, tmp_path):
    needs_engine("179")
    write(store, "cubatures", crecol="1", calquecol="CUTFILL", ncoul0="1", ncoul1="5", ncoul2="3", effcalqcol="1",
          crelig="1", calquelig="CF_LINES", lig3d="1", lig2d="0")
    done = run_vexmont("cutfill", site, "--batch", "--model1-layer", "GROUND", "--model2-layer", "DESIGN", "--raw")
    assert done.returncode == 0, done.stderr
    f = figures(done.stdout)
    # z = x against z = 3: cut ∫ (x - 3) over 3..10 = 24.5 per metre, fill 4.5.
    assert f["cut volume (model 1 above)"] == pytest.approx(245.0, abs=1e-3)
    assert f["fill volume (model 1 below)"] == pytest.approx(45.0, abs=1e-3)
    assert "shift" not in done.stdout
    report = (site.parent / "site_cutfill.txt").read_text(encoding="utf-8")
    assert "raw computation" in report and "245.000 m³" in report

    import ezdxf

    doc = ezdxf.readfile(site)
    assert {e.dxf.color for e in doc.modelspace() if e.dxf.layer == "CUTFILL"} == {1, 5}
    assert len([e for e in doc.modelspace() if e.dxf.layer == "CF_LINES"]) == 1

    picture = tmp_path / "site.png"
    shown = run_vexmont("render", site, "-o", picture, "--layers", "CUTFILL", "--dpi", "60", "--width", "6")
    assert shown.returncode == 0, shown.stderr
    from matplotlib.image import imread

    img = imread(picture)[:, :, :3]
    red = np.all(np.abs(img - [1, 0, 0]) < 0.05, axis=2).sum()
    blue = np.all(np.abs(img - [0, 0, 1]) < 0.05, axis=2).sum()
    # Cut over 7/10 of the site, fill over 3/10, both filled in their colours.
    assert red > 1000 and blue > 300
    assert red / blue == pytest.approx(7 / 3, rel=0.25)

    # The lines of the raw run are still on their layer: this run replaces them.
    done = run_vexmont("cutfill", site, "--batch", "--balance", "--tolerance", "0.01", "--replace")
    assert done.returncode == 0, done.stderr
    f = figures(done.stdout)
    assert f["shift applied to model 2"] == pytest.approx(2.0, abs=1e-4)
    assert 0 <= f["cut - fill"] <= 0.01
    report = (site.parent / "site_cutfill.txt").read_text(encoding="utf-8")
    assert "tolerance   0.010 (reached)" in report


def test_cutfill_needs_two_layers_of_faces(run_vexmont, store, site, needs_engine):
    needs_engine("179")
    before = site.read_bytes()
    done = run_vexmont("cutfill", site, "--batch", "--model1-layer", "GROUND", "--model2-layer", "EMPTY")
    assert done.returncode == 1
    assert "EMPTY" in done.stderr and "no 3D face" in done.stderr
    assert site.read_bytes() == before
    done = run_vexmont("cutfill", site, "--batch", "--tolerance", "0.001")
    assert done.returncode == 1 and "at least 0.01" in done.stderr


def test_the_real_data_example_shows_cut_and_fill_in_two_colours(run_vexmont, store, tmp_path, needs_engine):
    needs_engine("179")
    import subprocess
    import sys

    from host_helpers import ROOT

    site = tmp_path / "site.dxf"
    subprocess.run([sys.executable, str(ROOT / "examples" / "make_volumes_example.py"), "-o", str(site)], check=True,
                   capture_output=True)
    write(store, "cubatures", crecol="1", calquecol="CUTFILL", ncoul0="1", ncoul1="5", ncoul2="3", effcalqcol="1",
          crelig="0")
    done = run_vexmont("cutfill", site, "--batch", "--model1-layer", "GROUND", "--model2-layer", "DESIGN", "--raw")
    assert done.returncode == 0, done.stderr
    f = figures(done.stdout)
    assert f["cut volume (model 1 above)"] > 0 and f["fill volume (model 1 below)"] > 0
    # The two models cover the same rectangle, which the zones cover exactly.
    area = f["plan area of the cut"] + f["plan area of the fill"] + f["plan area level"]
    assert area == pytest.approx(1650.0 * 1650.0, rel=1e-9)
    picture = tmp_path / "site.png"
    assert run_vexmont("render", site, "-o", picture, "--layers", "CUTFILL", "--dpi", "50", "--width", "6").returncode == 0
    from matplotlib.image import imread

    img = imread(picture)[:, :, :3]
    assert np.all(np.abs(img - [1, 0, 0]) < 0.05, axis=2).sum() > 1000
    assert np.all(np.abs(img - [0, 0, 1]) < 0.05, axis=2).sum() > 1000
