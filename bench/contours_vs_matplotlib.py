#!/usr/bin/python3
"""Contour lines of one large model, by the engine (steps 181 + 182, program
bench_contours) and by matplotlib's tricontour, on the same triangles and the
same levels.

    contours_vs_matplotlib.py [--points N] [--levels K] [--build DIR] [--keep FILE]

The model: N uniform random points in a 1 km square (seeded), a smooth
terrain with a little noise, triangulated by scipy's Delaunay. The engine
gets an interval of (high - low) / (K + 1); matplotlib gets the levels the
engine walks with it (the first multiple not below low, then repeated
addition while below high).

Prints both times and their ratio, and the engine's time with the loading
of the triangles (dialog 180's load of the array) and its peak resident size. matplotlib is timed twice: the whole
tricontour call on a fresh Triangulation (what a user runs), and its
contour generator alone once its one-time set-up is done.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def terrain(x, y):
    return 100 + 30 * np.sin(x / 160) * np.cos(y / 110) + 12 * np.sin((x + 2 * y) / 57)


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--points", type=int, default=1_000_000)
    ap.add_argument("--levels", type=int, default=100)
    ap.add_argument("--build", default=os.environ.get("VX_BUILD_DIR", "build"))
    ap.add_argument("--keep", help="write the triangles here and keep them")
    args = ap.parse_args()

    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import _tri
    from matplotlib.tri import Triangulation
    from scipy.spatial import Delaunay

    rng = np.random.default_rng(20240611)
    x = rng.uniform(0, 1000, args.points)
    y = rng.uniform(0, 1000, args.points)
    z = terrain(x, y) + rng.normal(0, 0.3, args.points)
    t = time.perf_counter()
    triangles = Delaunay(np.column_stack([x, y])).simplices.astype(np.int32)
    print(f"model: {args.points} points, {len(triangles)} triangles "
          f"(scipy Delaunay {time.perf_counter() - t:.1f} s)")

    tin = args.keep or os.path.join(tempfile.mkdtemp(prefix="vxbench-"), "tin.f64")
    corners = np.stack([x[triangles], y[triangles], z[triangles]], axis=-1)  # (n, 3, 3)
    corners.astype("<f8").tofile(tin)

    low = float(z[triangles].min())
    high = float(z[triangles].max())
    interval = (high - low) / args.levels
    levels = engine_levels(low, high, interval)
    print(f"levels: {len(levels)}, interval {interval!r}")

    fig, ax = plt.subplots()
    t = time.perf_counter()
    tri = Triangulation(x, y, triangles)
    ax.tricontour(tri, z, levels=levels)
    mpl_tricontour = time.perf_counter() - t
    plt.close(fig)

    gen = _tri.TriContourGenerator(tri.get_cpp_triangulation(), z)
    gen.create_contour(levels[0])  # one-time set-up (boundaries)
    t = time.perf_counter()
    for level in levels:
        gen.create_contour(level)
    mpl_generator = time.perf_counter() - t

    exe = os.path.join(args.build, "bench", "bench_contours")
    out = subprocess.run(
        [exe, f"--tin={tin}", f"--interval={interval!r}", "--benchmark_filter=BM_Steps181And182/",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    ours = bench["real_time"] / 1000.0  # ms -> s
    out = subprocess.run(
        [exe, f"--tin={tin}", f"--interval={interval!r}", "--benchmark_filter=BM_LoadAndSteps",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    whole = json.loads(out)["benchmarks"][0]
    ours_loaded = whole["real_time"] / 1000.0
    if not args.keep:
        os.remove(tin)

    print(f"matplotlib tricontour (fresh Triangulation): {mpl_tricontour:.3f} s "
          f"({1000 * mpl_tricontour / len(levels):.1f} ms a level)")
    print(f"matplotlib contour generator alone:          {mpl_generator:.3f} s "
          f"({1000 * mpl_generator / len(levels):.1f} ms a level)")
    print(f"engine steps 181 + 182:                      {ours:.3f} s "
          f"({1000 * ours / len(levels):.1f} ms a level; {int(bench['levels'])} levels, "
          f"{int(bench['polylines'])} polylines, {int(bench['vertices'])} vertices)")
    print(f"engine with loading the triangles:           {ours_loaded:.3f} s "
          f"(peak resident {whole['peak_rss_MB']:.0f} MB)")
    print(f"ratio engine / tricontour: {ours / mpl_tricontour:.3f}")
    print(f"ratio engine / generator:  {ours / mpl_generator:.3f}")
    print(f"ratio engine with loading / generator: {ours_loaded / mpl_generator:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
