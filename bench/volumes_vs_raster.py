#!/usr/bin/python3
"""Cut and fill between two large models: the engine's exact overlay (the
raw computation of step 173, program bench_volumes) against what a user
would otherwise do, a raster difference: both models sampled on a grid with
as many cells as the overlay has pieces (matplotlib's LinearTriInterpolator
at the cell centres), the differences summed over the cells.

    volumes_vs_raster.py [--size N] [--build DIR] [--keep DIR]

Prints both times, their ratio, and how far the raster's cut and fill are
from the exact ones.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def load(path):
    tris = np.fromfile(path, dtype="<f8").reshape(-1, 3, 3)
    pts, inverse = np.unique(tris.reshape(-1, 3), axis=0, return_inverse=True)
    return pts, inverse.reshape(-1, 3)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size", type=int, default=1_000_000, help="triangles of model 1 (model 2 has 9/10 of it)")
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--keep", help="folder for the models (default: a temporary one)")
    args = ap.parse_args()
    from matplotlib.tri import LinearTriInterpolator, Triangulation

    folder = args.keep or tempfile.mkdtemp(prefix="vxvol-")
    os.makedirs(folder, exist_ok=True)
    prog = os.path.join(args.build, "bench", "bench_volumes")
    out = subprocess.run([prog, f"--dump={folder}", f"--size={args.size}"], check=True, capture_output=True, text=True)
    engine = json.loads(out.stdout.strip().splitlines()[-1])

    p1, t1 = load(os.path.join(folder, "model1.bin"))
    p2, t2 = load(os.path.join(folder, "model2.bin"))
    cells = engine["pieces"]
    start = time.perf_counter()
    tri1 = Triangulation(p1[:, 0], p1[:, 1], t1)
    tri2 = Triangulation(p2[:, 0], p2[:, 1], t2)
    f1 = LinearTriInterpolator(tri1, p1[:, 2])
    f2 = LinearTriInterpolator(tri2, p2[:, 2])
    lo = np.maximum(p1[:, :2].min(axis=0), p2[:, :2].min(axis=0))
    hi = np.minimum(p1[:, :2].max(axis=0), p2[:, :2].max(axis=0))
    side = int(np.ceil(np.sqrt(cells)))
    xs = lo[0] + (np.arange(side) + 0.5) * (hi[0] - lo[0]) / side
    ys = lo[1] + (np.arange(side) + 0.5) * (hi[1] - lo[1]) / side
    cell_area = (hi[0] - lo[0]) * (hi[1] - lo[1]) / side**2
    cut = fill = 0.0
    # Row blocks keep the memory of the sampling bounded.
    rows = max(1, 4_000_000 // side)
    for r in range(0, side, rows):
        gx, gy = np.meshgrid(xs, ys[r : r + rows])
        d = np.asarray(f1(gx, gy) - f2(gx, gy))
        d = d[np.isfinite(d)]
        cut += float(d[d > 0].sum()) * cell_area
        fill -= float(d[d < 0].sum()) * cell_area
    raster = time.perf_counter() - start
    print(f"models: {engine['triangles1']} and {engine['triangles2']} triangles; {cells} overlay pieces, "
          f"raster of {side}x{side} cells")
    print(f"exact overlay (engine, step 173):  {engine['seconds']:.3f} s  cut {engine['cut']:.3f}  fill {engine['fill']:.3f}")
    print(f"raster estimate (matplotlib):      {raster:.3f} s  cut {cut:.3f}  fill {fill:.3f}")
    print(f"raster / overlay time: {raster / engine['seconds']:.2f}; raster error: cut {cut / engine['cut'] - 1:+.2e}, "
          f"fill {fill / engine['fill'] - 1:+.2e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
