"""The triangulation engine against scipy's Delaunay triangulation (Qhull):
for points in general position the Delaunay triangulation is unique, so both
must give the same triangles."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

spatial = pytest.importorskip("scipy.spatial")

_BUILD = Path(os.environ.get("VX_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
DUMP = _BUILD / "tests" / "tin" / "tools" / "delaunay_dump"


def _prepared(pts):
    """Sorted by x then y, as the engine expects."""
    order = np.lexsort((pts[:, 1], pts[:, 0]))
    return pts[order]


def _engine_triangles(pts, pairs=(), outside=False):
    if not DUMP.exists():
        pytest.skip(f"delaunay_dump not built at {DUMP}")
    lines = [f"{len(pts)} {len(pairs)}"]
    lines += [f"{x!r} {y!r}" for x, y in pts]
    lines += [f"{a} {b}" for a, b in pairs]
    args = [str(DUMP)] + (["--outside"] if outside else [])
    out = subprocess.run(args, input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    rows = out.stdout.splitlines()
    head = rows[0].split()
    assert head[0] == "error" and head[2] == "triangles"
    tris = np.array([list(map(int, r.split())) for r in rows[1:]], dtype=np.int64).reshape(-1, 3)
    assert len(tris) == int(head[3])
    return int(head[1]), tris


def _as_set(tris):
    return {tuple(sorted(t)) for t in tris.tolist()}


def _counter_clockwise(pts, tris):
    a, b, c = pts[tris[:, 0]], pts[tris[:, 1]], pts[tris[:, 2]]
    cross = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    return bool(np.all(cross > 0))


@pytest.mark.parametrize("n, seed", [(3, 1), (50, 2), (1000, 3), (20000, 4), (100000, 5)])
def test_uniform_points_give_scipys_triangles(n, seed):
    rng = np.random.default_rng(seed)
    pts = _prepared(rng.uniform(0.0, 1000.0, size=(n, 2)))
    error, tris = _engine_triangles(pts)
    assert error == 0
    assert _counter_clockwise(pts, tris)
    assert _as_set(tris) == _as_set(spatial.Delaunay(pts).simplices)


@pytest.mark.parametrize("seed", [6, 7])
def test_clustered_points_give_scipys_triangles(seed):
    rng = np.random.default_rng(seed)
    centres = rng.uniform(0.0, 1000.0, size=(15, 2))
    pts = centres[rng.integers(0, 15, size=5000)] + rng.normal(0.0, 5.0, size=(5000, 2))
    pts = _prepared(pts)
    error, tris = _engine_triangles(pts)
    assert error == 0
    assert _as_set(tris) == _as_set(spatial.Delaunay(pts).simplices)


def test_survey_coordinates_shifted_to_the_origin_give_scipys_triangles():
    # Map coordinates near 1e6 with millimetre detail, moved to the origin as
    # the triangulation command does before calling the engine.
    rng = np.random.default_rng(8)
    raw = np.column_stack([rng.integers(0, 400_000, 8000), rng.integers(0, 400_000, 8000)])
    raw = np.unique(raw, axis=0).astype(np.float64) / 1000.0 + np.array([612345.678, 1234567.891])
    pts = _prepared(raw - raw.min(axis=0))
    error, tris = _engine_triangles(pts)
    assert error == 0
    assert _as_set(tris) == _as_set(spatial.Delaunay(pts).simplices)


def test_constraint_ring_keeps_the_triangles_inside_it():
    # A square ring of break lines around the middle of random points; with
    # RemoveOutside only the triangles inside the ring remain.
    rng = np.random.default_rng(9)
    pts = rng.uniform(0.0, 100.0, size=(3000, 2))
    side = np.linspace(30.0, 70.0, 17)[:-1]
    ring = np.concatenate([
        np.column_stack([side, np.full_like(side, 30.0)]),
        np.column_stack([np.full_like(side, 70.0), side]),
        np.column_stack([side[::-1] + 2.5, np.full_like(side, 70.0)]),
        np.column_stack([np.full_like(side, 30.0), side[::-1] + 2.5]),
    ])
    near = np.zeros(len(pts), dtype=bool)
    for k in range(len(ring)):
        a, b = ring[k], ring[(k + 1) % len(ring)]
        d = b - a
        t = np.clip(((pts - a) @ d) / (d @ d), 0.0, 1.0)
        near |= np.hypot(*(pts - a - np.outer(t, d)).T) < 0.05
    allpts = _prepared(np.vstack([pts[~near], ring]))
    index = {tuple(p): i for i, p in enumerate(allpts.tolist())}
    ids = [index[tuple(p)] for p in ring.tolist()]
    pairs = [tuple(sorted((ids[k], ids[(k + 1) % len(ids)]))) for k in range(len(ids))]
    error, tris = _engine_triangles(allpts, pairs, outside=True)
    assert error == 0
    inside = (allpts[:, 0] >= 30.0) & (allpts[:, 0] <= 70.0) & (allpts[:, 1] >= 30.0) & (allpts[:, 1] <= 70.0)
    centroids = allpts[tris].mean(axis=1)
    assert np.all((centroids > 30.0) & (centroids < 70.0))
    used = set(np.unique(tris).tolist())
    assert used == set(np.flatnonzero(inside).tolist())
    # The kept triangles tile the square exactly. Forcing leaves the
    # triangulation as it is, not Delaunay again, so no triangle-by-triangle
    # comparison with scipy here.
    a, b, c = allpts[tris[:, 0]], allpts[tris[:, 1]], allpts[tris[:, 2]]
    area = 0.5 * ((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0]))
    assert np.all(area > 0)
    assert area.sum() == pytest.approx(40.0 * 40.0, rel=1e-12)
