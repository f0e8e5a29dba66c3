"""vexmont flow, flood and intersect as a user runs them: what they print
and draw, the water area, the picture, and the refusals that leave the
drawing alone."""

import math

import ezdxf
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.commands.flood import water_area
from vexmont_host.settings import PRODUCT_KEY


def grid_faces(msp, layer, z, n=6, size=60.0):
    h = size / n
    for i in range(n):
        for j in range(n):
            xa, xb, ya, yb = i * h, (i + 1) * h, j * h, (j + 1) * h
            p = lambda x, y: (x, y, z(x, y))  # noqa: E731
            msp.add_3dface([p(xa, ya), p(xb, ya), p(xb, yb), p(xb, yb)], dxfattribs={"layer": layer})
            msp.add_3dface([p(xa, ya), p(xb, yb), p(xa, yb), p(xa, yb)], dxfattribs={"layer": layer})


def bowl(x, y):
    return 100 + 0.01 * ((x - 30) ** 2 + (y - 30) ** 2)


@pytest.fixture()
def site(tmp_path):
    doc, msp = new_doc()
    grid_faces(msp, "GROUND", bowl, n=12)
    grid_faces(msp, "SLOPE", lambda x, y: 100 - 0.5 * x)
    grid_faces(msp, "LEVEL", lambda x, y: 98.0, n=2)
    return save_doc(doc, tmp_path / "site.dxf")


def write(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


def polylines(path, layer):
    d = ezdxf.readfile(path)
    return [[tuple(v.dxf.location) for v in e.vertices] for e in d.modelspace().query("POLYLINE") if e.dxf.layer == layer]


def test_flow_draws_one_3d_polyline_per_branch_running_down(run_vexmont, store, site, needs_engine):
    needs_engine("244")
    write(store, "ecoulement", calque1="SLOPE", calquelig="FLOW", effcalqlig=1)
    done = run_vexmont("flow", site, "--batch", "--at", "12.5,31.7", "--at", "70,70")
    assert done.returncode == 0, done.stderr
    assert "12.500,31.700: 1 branch" in done.stdout
    assert "70.000,70.000: no path" in done.stdout
    (path,) = polylines(site, "FLOW")
    assert path[-1][0] == pytest.approx(60.0, abs=1e-9)  # down the slope to the model's edge
    assert all(b[2] <= a[2] for a, b in zip(path, path[1:]))
    assert all(p[1] == pytest.approx(31.7, abs=1e-9) for p in path)
    # Run again: the layer is emptied first.
    assert run_vexmont("flow", site, "--batch", "--at", "12.5,31.7").returncode == 0
    assert len(polylines(site, "FLOW")) == 1


def test_flood_draws_the_water_line_and_reports_the_area_around_the_point(run_vexmont, store, site, needs_engine):
    needs_engine("254")
    write(store, "inonde", calque1="GROUND", calquelig="WATER", effcalqlig=1)
    done = run_vexmont("flood", site, "--batch", "--at", "30,30", "--height", "4")
    assert done.returncode == 0, done.stderr
    assert "water level 104.000: 1 water line" in done.stdout
    (ring,) = polylines(site, "WATER")
    assert all(p[2] == 104.0 for p in ring)
    # A circle of radius 20 drawn by faces: the area of its inscribed polygon.
    area = float(done.stdout.split("water area around the point ")[1].split(";")[0])
    assert area == pytest.approx(math.pi * 400, rel=0.03)
    assert all(abs(math.hypot(x - 30, y - 30) - 20) < 0.5 for x, y, _ in ring)
    picture = site.with_suffix(".png")
    assert run_vexmont("render", site, "-o", picture, "--layers", "GROUND,WATER", "--dpi", "50", "--width", "6").returncode == 0
    assert picture.stat().st_size > 1000


def test_flood_refuses_bad_input_and_leaves_the_drawing(run_vexmont, store, site, needs_engine):
    needs_engine("254")
    write(store, "inonde", calque1="GROUND", calquelig="WATER", effcalqlig=1)
    before = site.read_bytes()
    for args in (["--at", "nan,3", "--height", "1"], ["--at", "30,30", "--height", "inf"]):
        done = run_vexmont("flood", site, "--batch", *args)
        assert done.returncode != 0
    done = run_vexmont("flood", site, "--batch", "--at", "500,500", "--height", "1")
    assert done.returncode == 1 and "off the model" in done.stderr
    done = run_vexmont("flood", site, "--batch", "--at", "30,30", "--height", "1000")
    assert done.returncode == 0 and "no water line" in done.stdout
    assert site.read_bytes() == before


def test_water_area_leaves_the_islands_out():
    def square(x0, y0, s):
        return [(x0, y0, 0), (x0 + s, y0, 0), (x0 + s, y0 + s, 0), (x0, y0 + s, 0), (x0, y0, 0)]

    lines = [square(0, 0, 10), square(2, 2, 2), square(6, 6, 3), square(6.5, 6.5, 1), square(20, 0, 5)]
    assert water_area(lines, 1, 1) == pytest.approx(100 - 4 - 9)
    assert water_area(lines, 22, 2) == pytest.approx(25)
    assert water_area(lines, 7, 7.8) == pytest.approx(9 - 1)  # on an island's lake
    assert water_area([square(0, 0, 10)[:3]], 1, 1) is None


@pytest.mark.parametrize("flat", [0, 1])
def test_intersect_draws_the_crossing_of_two_layers(run_vexmont, store, site, needs_engine, flat):
    needs_engine("144")
    write(store, "intermnt", calque1="SLOPE", calque2="LEVEL", calquelig="CROSS", lig2d=flat, lig3d=1 - flat)
    done = run_vexmont("intersect", site, "--batch")
    assert done.returncode == 0, done.stderr
    assert "1 crossing line, 60.000 long in plan" in done.stdout
    d = ezdxf.readfile(site)
    kinds = [e.dxftype() for e in d.modelspace() if e.dxf.layer == "CROSS"]
    assert kinds == ["LWPOLYLINE" if flat else "POLYLINE"]
    if not flat:
        (line,) = polylines(site, "CROSS")
        assert all(x == pytest.approx(4.0, abs=1e-9) and z == pytest.approx(98.0, abs=1e-9) for x, _, z in line)


def test_intersect_of_one_layer_with_itself_is_refused(run_vexmont, store, site, needs_engine):
    needs_engine("144")
    write(store, "intermnt", calque1="SLOPE", calque2="slope", calquelig="CROSS")
    before = site.read_bytes()
    done = run_vexmont("intersect", site, "--batch")
    assert done.returncode != 0
    assert site.read_bytes() == before
