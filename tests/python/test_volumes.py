"""Volumes on models made from a real elevation grid (the Jacksboro fault
DEM shipped with matplotlib), against computations written here and
sharing nothing with the engine:

- the volume above and below a horizontal and an inclined plane, against
  a prism-by-prism clipping of every triangle by the plane (numpy);
- cut and fill between two different TINs of the same area, against an
  exact overlay: shapely's intersection of every pair of triangles, each
  overlap split along the line where the two planes cross."""

import subprocess

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
from matplotlib import cbook  # noqa: E402

spatial = pytest.importorskip("scipy.spatial")

VOLUMES = "Software\\Brenlow\\vexmont6\\volumes"
CUBATURES = "Software\\Brenlow\\vexmont6\\cubatures"


def set_options(layout, section, **values):
    for name, value in values.items():
        subprocess.run([str(layout["reg"]), "add", section, name, value], check=True, capture_output=True)


def dem_window(rows, cols):
    dem = np.load(cbook.get_sample_data("jacksboro_fault_dem.npz", asfileobj=False))
    return dem["elevation"].astype(np.float64)[rows[0] : rows[1], cols[0] : cols[1]]


def tin(z, keep_share, seed, spacing=25.0, dz=None):
    """A TIN of part of the grid's nodes (all border nodes kept, so that two
    such TINs cover the same rectangle): triangles (n, 3, 3)."""
    rows, cols = z.shape
    jj, ii = np.meshgrid(np.arange(cols), np.arange(rows))
    keep = np.random.default_rng(seed).random(z.shape) < keep_share
    keep[0, :] = keep[-1, :] = keep[:, 0] = keep[:, -1] = True
    x, y, h = jj[keep] * spacing, ii[keep] * spacing, z[keep]
    if dz is not None:
        h = h + dz(x, y)
    pts = np.column_stack([x, y, h])
    return pts[spatial.Delaunay(pts[:, :2]).simplices]


@pytest.fixture(scope="module")
def big_model():
    """About 30 000 triangles."""
    return tin(dem_window((60, 210), (250, 400)), 0.7, 3)


def clipped_integral(tri, h):
    """The integral over the triangle's plan of max(h, 0), h linear with the
    values `h` at the vertices, and the plan area where h > 0: the triangle
    is clipped by h >= 0 and the clipped polygon fanned."""
    poly = []
    for k in range(3):
        p, q = tri[k], tri[(k + 1) % 3]
        hp, hq = h[k], h[(k + 1) % 3]
        if hp >= 0:
            poly.append((p[0], p[1], hp))
        if (hp < 0) != (hq < 0):
            t = hp / (hp - hq)
            poly.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), 0.0))
    if len(poly) < 3:
        return 0.0, 0.0
    poly = np.array(poly)
    volume = area = 0.0
    for i in range(1, len(poly) - 1):
        a, b, c = poly[0], poly[i], poly[i + 1]
        s = abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2
        area += s
        volume += s * (a[2] + b[2] + c[2]) / 3
    return volume, area


def plane_figures(tris, height):
    """Volume and plan area above and below, with height(x, y, z) the signed
    height over the plane."""
    up = down = up_area = down_area = 0.0
    for t in tris:
        h = height(t[:, 0], t[:, 1], t[:, 2])
        v, a = clipped_integral(t, h)
        up, up_area = up + v, up_area + a
        v, a = clipped_integral(t, -h)
        down, down_area = down + v, down_area + a
    return up, down, up_area, down_area


def engine_plane(eng, tris, code, data):
    eng.AXPoints = np.ascontiguousarray(tris.reshape(-1))
    eng.AXData = data
    eng.lance(code)
    figures = np.asarray(eng.AXData, dtype=np.float64)
    eng.lance("157")
    return figures


@pytest.mark.parametrize(
    "code, data, height",
    [
        ("151", [365.5], lambda x, y, z: z - 365.5),
        ("152", [0.004, -0.002, 1.0, -340.0], lambda x, y, z: z - (340.0 - 0.004 * x + 0.002 * y)),
        # The same plane with every coefficient times -2: its upper side is negative.
        ("152", [-0.008, 0.004, -2.0, 680.0], lambda x, y, z: -(z - (340.0 - 0.004 * x + 0.002 * y))),
    ],
)
def test_volume_against_a_plane_equals_an_exact_clipping(eng, layout, big_model, code, data, height):
    assert len(big_model) > 20000
    set_options(layout, VOLUMES, crelig="0")
    f = engine_plane(eng, big_model, code, data)
    up, down, up_area, down_area = plane_figures(big_model, height)
    assert up > 0 and down > 0
    # AXData: below (plan, surface, volume), above (...), flat (...).
    assert f[5] == pytest.approx(up, rel=1e-9)
    assert f[2] == pytest.approx(down, rel=1e-9)
    total = up_area + down_area
    assert f[3] == pytest.approx(up_area, abs=1e-9 * total)
    assert f[0] == pytest.approx(down_area, abs=1e-9 * total)
    assert f[6] == 0.0


def test_a_vertical_plane_is_refused_and_the_last_result_stays(eng, layout, big_model):
    import vexmont

    set_options(layout, VOLUMES, crelig="0")
    small = big_model[:50]
    eng.AXPoints = np.ascontiguousarray(small.reshape(-1))
    eng.AXData = [360.0]
    eng.lance("151")
    eng.lance("155")
    above = eng.resultat
    eng.AXData = [1.0, 0.0, 0.0, -5.0]
    with pytest.raises(vexmont.ComError) as e:
        eng.lance("152")
    assert "vertical" in (e.value.description or "")
    eng.lance("155")
    assert eng.resultat == above
    eng.lance("157")


def exact_overlay(m1, m2):
    """Cut (model 1 above), fill, and the plan areas of both, from shapely's
    intersection of the triangle pairs whose boxes meet."""
    from shapely.geometry import Polygon, box

    lo1, hi1 = m1[:, :, :2].min(axis=1), m1[:, :, :2].max(axis=1)
    lo2, hi2 = m2[:, :, :2].min(axis=1), m2[:, :, :2].max(axis=1)
    polys2 = [Polygon(t[:, :2]) for t in m2]
    extent = max(float(np.ptp(m1[:, :, :2])), 1.0) * 10

    def plane(t):
        # z = p0 + p1·x + p2·y through the three vertices.
        a = np.column_stack([np.ones(3), t[:, 0], t[:, 1]])
        return np.linalg.solve(a, t[:, 2])

    planes2 = [plane(t) for t in m2]
    cut = fill = cut_area = fill_area = 0.0
    for i, t in enumerate(m1):
        hits = np.nonzero(
            (lo2[:, 0] <= hi1[i, 0]) & (hi2[:, 0] >= lo1[i, 0]) & (lo2[:, 1] <= hi1[i, 1]) & (hi2[:, 1] >= lo1[i, 1])
        )[0]
        if not len(hits):
            continue
        pa = Polygon(t[:, :2])
        p1 = plane(t)
        for j in hits:
            overlap = pa.intersection(polys2[j])
            if overlap.area <= 0:
                continue
            d = p1 - planes2[j]  # d0 + d1·x + d2·y = z1 - z2
            # The half plane d >= 0 as a large polygon, from the crossing line.
            g = np.hypot(d[1], d[2])
            if g < 1e-15:
                parts = [(overlap, 1.0 if d[0] > 0 else -1.0)]
            else:
                cx, cy = overlap.centroid.x, overlap.centroid.y
                n = np.array([d[1], d[2]]) / g
                # The point of the crossing line nearest the centroid.
                s = (d[0] + d[1] * cx + d[2] * cy) / g
                ox, oy = cx - s * n[0], cy - s * n[1]
                tx, ty = -n[1], n[0]
                # Long and deep enough to cover the overlap from a line that
                # may lie far from it (nearly parallel planes).
                L = extent + 2 * abs(s)
                half = Polygon([
                    (ox - L * tx, oy - L * ty), (ox + L * tx, oy + L * ty),
                    (ox + L * tx + L * n[0], oy + L * ty + L * n[1]), (ox - L * tx + L * n[0], oy - L * ty + L * n[1]),
                ])
                parts = [(overlap.intersection(half), 1.0), (overlap.difference(half), -1.0)]
            for piece, sign in parts:
                if piece.is_empty or piece.area <= 0:
                    continue
                c = piece.centroid
                v = piece.area * (d[0] + d[1] * c.x + d[2] * c.y)
                if sign > 0:
                    cut, cut_area = cut + max(v, 0.0), cut_area + piece.area
                else:
                    fill, fill_area = fill - min(v, 0.0), fill_area + piece.area
    return cut, fill, cut_area, fill_area


@pytest.fixture(scope="module")
def two_models():
    z = dem_window((100, 130), (300, 330))
    ground = tin(z, 0.6, 11)
    design = tin(z, 0.35, 12, dz=lambda x, y: 0.004 * (x - 350) - 0.003 * (y - 300) + 1.5 * np.sin(x / 90.0))
    return ground, design


def engine_cutfill(eng, layout, m1, m2, code="173"):
    set_options(layout, CUBATURES, crelig="0", crecol="0")
    eng.AXPoints = np.ascontiguousarray(m1.reshape(-1))
    eng.lance("171")
    eng.AXPoints = np.ascontiguousarray(m2.reshape(-1))
    eng.lance("172")
    eng.lance(code)
    figures = np.asarray(eng.AXData, dtype=np.float64)
    eng.lance("179")
    return figures


def test_cut_and_fill_equal_an_exact_overlay_of_two_real_tins(eng, layout, two_models):
    ground, design = two_models
    assert len(ground) > 1000 and len(design) > 500
    f = engine_cutfill(eng, layout, ground, design)
    cut, fill, cut_area, fill_area = exact_overlay(ground, design)
    assert cut > 0 and fill > 0
    assert f[0] == pytest.approx(cut, rel=1e-9)
    assert f[1] == pytest.approx(fill, rel=1e-9)
    total = float(np.ptp(ground[:, :, 0])) * float(np.ptp(ground[:, :, 1]))
    # The classes cover the overlap (here the whole rectangle) and nothing more.
    assert f[2] + f[3] + f[4] == pytest.approx(total, rel=1e-9)
    assert f[2] == pytest.approx(cut_area, abs=1e-7 * total)
    assert f[3] == pytest.approx(fill_area, abs=1e-7 * total)
    assert f[8] == 0.0


def test_balancing_two_real_tins_meets_the_tolerance_at_the_reported_shift(eng, layout, two_models):
    ground, design = two_models
    set_options(layout, CUBATURES, edDiff="0.05", cbType="0")
    f = engine_cutfill(eng, layout, ground, design, code="174")
    assert 0 < f[0] - f[1] <= 0.05
    moved = design.copy()
    moved[:, :, 2] += f[8]
    cut, fill, _, _ = exact_overlay(ground, moved)
    assert f[0] == pytest.approx(cut, rel=1e-8)
    assert f[1] == pytest.approx(fill, rel=1e-8)
