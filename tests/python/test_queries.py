"""The queries on a model built from a real elevation grid (the Jacksboro
fault DEM shipped with matplotlib), checked against interpolation done
here: the section's altitudes and the draped vertices equal a barycentric
interpolation on the same triangles (scipy), every vertex a drape inserts
lies on a model edge, and the identification's altitude, slope and
direction are those of the plane of the triangle under the position."""

import subprocess

import numpy as np
import pytest

pytest.importorskip("matplotlib")
from matplotlib import cbook  # noqa: E402

spatial = pytest.importorskip("scipy.spatial")
interpolate = pytest.importorskip("scipy.interpolate")

KEY = "Software\\Brenlow\\vexmont6\\"


@pytest.fixture(scope="module")
def model():
    dem = np.load(cbook.get_sample_data("jacksboro_fault_dem.npz", asfileobj=False))
    z = dem["elevation"].astype(np.float64)[::2, ::2]
    rows, cols = z.shape
    spacing = 50.0
    jj, ii = np.meshgrid(np.arange(cols), np.arange(rows))
    rng = np.random.default_rng(3)
    x = jj.ravel() * spacing + rng.uniform(-15, 15, z.size)
    y = ii.ravel() * spacing + rng.uniform(-15, 15, z.size)
    h = z.ravel() + rng.uniform(0, 1, z.size)
    tin = spatial.Delaunay(np.column_stack([x, y]))
    faces = np.stack([x[tin.simplices], y[tin.simplices], h[tin.simplices]], axis=-1)
    return x, y, h, tin, faces


def set_values(layout, section, **values):
    for name, value in values.items():
        subprocess.run([str(layout["reg"]), "add", KEY + section, name, str(value)], check=True, capture_output=True)


def interpolator(model):
    x, y, h, tin, _ = model
    return interpolate.LinearNDInterpolator(tin, h)


def on_an_edge(model, p, tol=1e-7):
    """The position lies on an edge of the triangle that holds it."""
    x, y, h, tin, faces = model
    s = tin.find_simplex(np.array([p[:2]]), tol=1e-9)[0]
    assert s >= 0
    b = tin.transform[s, :2] @ (np.asarray(p[:2]) - tin.transform[s, 2])
    bary = np.array([b[0], b[1], 1 - b.sum()])
    return bool(np.min(np.abs(bary)) < tol)


def numbers(v):
    return np.asarray([float(a) for a in np.asarray(v, dtype=object).ravel()])


def test_the_section_lies_on_the_model(eng, layout, model):
    x, y, h, tin, faces = model
    set_values(layout, "insercoupe", calque="COUPE", DistMini="0.000", pc0="1.000", pc1="1.000", pc2="0.000")
    eng.AXCalques = ["0", 7, 0]
    eng.AXPoints = faces.ravel()
    start, end = np.array([120.0, 300.0]), np.array([x.max() - 200, y.max() - 100])
    eng.AXData = [start[0], start[1], 0.0, end[0], end[1], 0.0]
    eng.lance("260")
    assert eng.resultat == 1
    data = numbers(eng.AXData)
    eng.lance("261")
    assert data[0] == 0 and data[1] == 0
    z, d = data[5::2], data[6::2]
    assert len(z) > 100
    assert np.all(np.diff(d) > 0)
    direction = (end - start) / np.linalg.norm(end - start)
    pts = start + d[:, None] * direction
    expected = interpolator(model)(pts)
    assert np.max(np.abs(z - expected)) < 1e-9
    # Every point between the ends is a crossing with a model edge.
    assert all(on_an_edge(model, p, 1e-6) for p in pts[1:-1])


def test_draped_vertices_lie_on_the_model_and_inserted_ones_on_its_edges(eng, layout, model):
    x, y, h, tin, faces = model
    set_values(layout, "projection", extonly="0")
    eng.AXPoints = faces.ravel()
    eng.AXData = [60]
    eng.lance("161")
    rng = np.random.default_rng(11)
    f = interpolator(model)
    inserted = 0
    try:
        for k in range(60):
            n = 2 + k % 7
            line = np.column_stack([rng.uniform(x.min(), x.max(), n), rng.uniform(y.min(), y.max(), n), np.zeros(n)])
            if k % 10 == 0:
                line = np.vstack([line, line[:1]])
            eng.AXPoints = line.ravel()
            eng.lance("162")
            count = eng.resultat
            out = numbers(eng.AXPoints).reshape(-1, 3)[: abs(count)]
            assert abs(count) >= 2
            assert np.max(np.abs(out[:, 2] - f(out[:, :2]))) < 1e-9
            vertices = {tuple(np.round(p, 9)) for p in line[:, :2]}
            for p in out:
                if tuple(np.round(p[:2], 9)) not in vertices:
                    inserted += 1
                    assert on_an_edge(model, p)
    finally:
        eng.lance("163")
    assert inserted > 500


def test_identification_is_the_plane_of_the_triangle_under_the_position(eng, model):
    x, y, h, tin, faces = model
    eng.AXCalques = ["0", 7, 0]
    eng.lance("220")
    eng.AXPoints = faces.ravel()
    eng.lance("221")
    rng = np.random.default_rng(5)
    try:
        for _ in range(300):
            p = np.array([rng.uniform(x.min() + 30, x.max() - 30), rng.uniform(y.min() + 30, y.max() - 30)])
            eng.AXPoints = [p[0], p[1]]
            eng.lance("222")
            z, pente, angrad = numbers(eng.AXData)
            s = tin.find_simplex(np.array([p]))[0]
            a, b, c = faces[s]
            n = np.cross(b - a, c - a)
            gx, gy = -n[0] / n[2], -n[1] / n[2]
            assert z == pytest.approx(a[2] + gx * (p[0] - a[0]) + gy * (p[1] - a[1]), abs=1e-9)
            assert pente == pytest.approx(np.hypot(gx, gy), rel=1e-9)
            # The level lines run across the gradient.
            assert abs(np.cos(angrad) * gx + np.sin(angrad) * gy) < 1e-9
        eng.AXPoints = [x.min() - 100, 0.0]
        eng.lance("222")
        assert numbers(eng.AXData)[0] == 1e308
    finally:
        eng.lance("223")
