"""Contour lines of a model built from a real elevation grid (the Jacksboro
fault DEM shipped with matplotlib), as a host script gets them: dialog 180
confirmed, step 181 per interval, step 182 until it answers 0, step 183.

Without smoothing every contour vertex must lie on the model at its level,
the lines of one level must not cross, a line that does not end on the
model's outline must be closed, and the length of each level must agree
with matplotlib's own contouring of the same triangles."""

import math
import os
import subprocess

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
from matplotlib import _tri  # noqa: E402
from matplotlib import cbook  # noqa: E402
from matplotlib.tri import Triangulation  # noqa: E402

spatial = pytest.importorskip("scipy.spatial")

SECTION = "Software\\Brenlow\\vexmont6\\courbes"


@pytest.fixture(scope="module")
def model():
    """Half of the DEM's nodes, picked at random, triangulated: an irregular
    model whose altitudes are whole metres, so that many vertices lie exactly
    on a level."""
    dem = np.load(cbook.get_sample_data("jacksboro_fault_dem.npz", asfileobj=False))
    z = dem["elevation"].astype(np.float64)
    rows, cols = z.shape
    spacing = 25.0
    jj, ii = np.meshgrid(np.arange(cols), np.arange(rows))
    keep = np.random.default_rng(7).random(z.shape) < 0.5
    keep[0, :] = keep[-1, :] = keep[:, 0] = keep[:, -1] = True
    x = jj[keep] * spacing
    y = ii[keep] * spacing
    h = z[keep]
    tin = spatial.Delaunay(np.column_stack([x, y]))
    return x, y, h, tin


def set_options(layout, **values):
    for name, value in values.items():
        subprocess.run([str(layout["reg"]), "add", SECTION, name, value], check=True, capture_output=True)


def engine_levels(low, high, interval):
    k = math.ceil(low / interval)
    level = k * interval
    if level < low:
        level = (k + 1) * interval
    elif (k - 1) * interval >= low:
        level = (k - 1) * interval
    levels = []
    while level < high:
        levels.append(level)
        level = level + interval
    return levels


def contours(eng, interval):
    eng.AXData = [interval]
    eng.lance("181")
    count = eng.resultat
    lines = []
    while True:
        eng.lance("182")
        if eng.resultat == 0:
            break
        lines.append(np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3))
    assert len(lines) == count
    return lines


def altitude_on_model(tin, h, pts):
    simplex = tin.find_simplex(pts, tol=1e-9)
    assert np.all(simplex >= 0)
    t = tin.transform[simplex]
    b = np.einsum("nij,nj->ni", t[:, :2], pts - t[:, 2])
    bary = np.column_stack([b, 1 - b.sum(axis=1)])
    return np.einsum("ni,ni->n", bary, h[tin.simplices[simplex]])


def proper_crossings(segments, owners):
    """Pairs of lines with segments that cross strictly inside both, found
    through a grid of cells larger than any segment."""
    p, q = segments[:, 0], segments[:, 1]
    cell = 1.01 * max(float(np.max(np.abs(q - p))), 1e-9)
    lo = np.floor(np.minimum(p, q) / cell).astype(np.int64)
    hi = np.floor(np.maximum(p, q) / cell).astype(np.int64)
    idx, keys = [], []
    for dx in (0, 1):
        for dy in (0, 1):
            cx, cy = lo[:, 0] + dx, lo[:, 1] + dy
            ok = (cx <= hi[:, 0]) & (cy <= hi[:, 1])
            idx.append(np.nonzero(ok)[0])
            keys.append(cx[ok] * 1_000_003 + cy[ok])
    idx, keys = np.concatenate(idx), np.concatenate(keys)
    order = np.argsort(keys, kind="stable")
    idx, keys = idx[order], keys[order]
    starts = np.flatnonzero(np.r_[True, keys[1:] != keys[:-1]])
    ends = np.r_[starts[1:], len(keys)]

    def cross(u, v):
        return u[:, 0] * v[:, 1] - u[:, 1] * v[:, 0]

    # Every pair of entries of one cell: entry j with entry j + r.
    group_end = np.repeat(ends, ends - starts)
    position = np.arange(len(idx))
    found = set()
    for r in range(1, int(np.max(ends - starts))):
        sel = position[position + r < group_end]
        a, b = idx[sel], idx[sel + r]
        d1 = q[a] - p[a]
        d2 = q[b] - p[b]
        o1 = cross(d1, p[b] - p[a])
        o2 = cross(d1, q[b] - p[a])
        o3 = cross(d2, p[a] - p[b])
        o4 = cross(d2, q[a] - p[b])
        eps = 1e-9 * (np.einsum("ij,ij->i", d1, d1) + np.einsum("ij,ij->i", d2, d2))
        hit = (o1 * o2 < 0) & (o3 * o4 < 0)
        hit &= (np.abs(o1) > eps) & (np.abs(o2) > eps) & (np.abs(o3) > eps) & (np.abs(o4) > eps)
        found.update(zip(owners[a[hit]].tolist(), owners[b[hit]].tolist()))
    return found


def test_the_crossing_check_finds_crossings_and_ignores_touching():
    segments = np.array([[[0, 0], [2, 2]], [[0, 2], [2, 0]], [[2, 2], [3, 0]], [[5, 5], [6, 5]], [[5.5, 5], [5.5, 6]]],
                        dtype=float)
    assert proper_crossings(segments, np.arange(5)) == {(0, 1)}


def distance_to_hull(tin, pts):
    edges = tin.points[tin.convex_hull]  # (h, 2, 2)
    a, b = edges[:, 0], edges[:, 1]
    ab = b - a
    ap = pts[:, None, :] - a[None, :, :]
    t = np.clip(np.einsum("nhk,hk->nh", ap, ab) / np.einsum("hk,hk->h", ab, ab), 0, 1)
    nearest = a[None] + t[..., None] * ab[None]
    return np.min(np.linalg.norm(pts[:, None, :] - nearest, axis=2), axis=1)


def matplotlib_length(generator, level):
    """The length of matplotlib's lines of one level, each piece counted
    once: an edge of the model lying exactly at the level between two
    triangles that both fall away from it (a ridge at the level) is one
    piece of the level, which matplotlib draws once for each triangle."""
    lines, _ = generator.create_contour(level)
    lines = [v for v in lines if len(v) > 1]
    if not lines:
        return 0.0
    seg = np.concatenate([np.stack([v[:-1], v[1:]], axis=1) for v in lines])  # (n, 2, 2)
    key = np.round(seg * 1e6).astype(np.int64).reshape(-1, 4)
    swap = (key[:, 0] > key[:, 2]) | ((key[:, 0] == key[:, 2]) & (key[:, 1] > key[:, 3]))
    key[swap] = key[swap][:, [2, 3, 0, 1]]
    _, first = np.unique(key, axis=0, return_index=True)
    seg = seg[first]
    return float(np.sum(np.linalg.norm(seg[:, 1] - seg[:, 0], axis=1)))


def polyline_length(pl):
    return float(np.sum(np.linalg.norm(np.diff(pl[:, :2], axis=0), axis=1)))


def test_contours_of_a_real_model_lie_on_it_and_match_matplotlib(eng, layout, model):
    x, y, h, tin = model
    set_options(layout, filtalt="0", entpol="1", entpollis="0", entspl="0")
    eng.AXCalques = ["0", 7, 0]
    eng.AXPoints = np.column_stack([x[tin.simplices].ravel(), y[tin.simplices].ravel(),
                                    h[tin.simplices].ravel()]).ravel()
    eng.lance("180")
    assert eng.resultat == 1

    generator = _tri.TriContourGenerator(Triangulation(x, y, tin.simplices).get_cpp_triangulation(), h)
    low, high = float(h.min()), float(h.max())
    done = []
    checked = 0
    for interval in (50.0, 10.0, 7.5):
        lines = contours(eng, interval)
        expected = [lv for lv in engine_levels(low, high, interval) if all(abs(lv - d) > 1e-6 for d in done)]
        by_level = {}
        for pl in lines:
            assert len(pl) >= 2
            level = pl[0, 2]
            assert np.all(pl[:, 2] == level)
            by_level.setdefault(level, []).append(pl)
        assert set(by_level) <= set(expected)

        for level in expected:
            pls = by_level.get(level, [])
            ours = sum(polyline_length(pl) for pl in pls)
            theirs = matplotlib_length(generator, level)
            assert ours == pytest.approx(theirs, rel=1e-9, abs=1e-6), level
            if not pls:
                continue
            checked += 1
            pts = np.vstack([pl[:, :2] for pl in pls])
            assert np.max(np.abs(altitude_on_model(tin, h, pts) - level)) <= 1e-9, level

            segments = np.concatenate([np.stack([pl[:-1, :2], pl[1:, :2]], axis=1) for pl in pls])
            owners = np.concatenate([np.full(len(pl) - 1, k) for k, pl in enumerate(pls)])
            assert proper_crossings(segments, owners) == set(), level

            # A line that is not closed ends on the outline, or where the
            # model only touches the level (at a vertex on the level, as at
            # the ends of a ridge lying at the level).
            on_level = tin.points[h == level]
            for pl in pls:
                if np.allclose(pl[0, :2], pl[-1, :2], rtol=0, atol=1e-9):
                    continue
                ends = pl[[0, -1], :2]
                at_vertex = np.array([len(on_level) > 0 and np.min(np.linalg.norm(on_level - e, axis=1)) < 1e-9
                                      for e in ends])
                assert np.all((distance_to_hull(tin, ends) < 1e-6) | at_vertex), level
        done += expected
    eng.lance("183")
    assert checked > 50


def test_closed_contours_around_a_hill_are_closed(eng, layout):
    set_options(layout, filtalt="0", entpol="1", entpollis="0", entspl="0")
    n = 16
    ring = [(10 * math.cos(2 * math.pi * k / n), 10 * math.sin(2 * math.pi * k / n)) for k in range(n)]
    tris = []
    for k in range(n):
        a, b = ring[k], ring[(k + 1) % n]
        tris += [0, 0, 9, a[0], a[1], 0, b[0], b[1], 0]
    eng.AXCalques = []
    eng.AXPoints = tris
    eng.lance("180")
    lines = contours(eng, 2)
    assert [pl[0, 2] for pl in lines] == [2, 4, 6, 8]
    for pl in lines:
        assert len(pl) == n + 1
        assert np.array_equal(pl[0], pl[-1])
    eng.lance("183")


def test_steps_after_release_fail_with_a_clear_error(eng):
    import vexmont

    eng.lance("183")
    with pytest.raises(vexmont.ComError) as err:
        eng.lance("182")
    assert "dialog 180" in err.value.description
