#!/usr/bin/python3
"""Contour lines of one grid, by the engine (steps 181 + 182 on the TIN of
the grid's nodes, program bench_contours) and by GDAL's contour generator on
the raster of the same nodes: the same surface, the same levels.

    contours_vs_gdal.py [--size N] [--levels K] [--build DIR] [--runs R]

The grid: N x N nodes, 1 m apart, a smooth terrain with a little noise
(seeded); each cell is two triangles for the engine. The engine gets an
interval of (high - low) / K; GDAL gets the levels the engine walks with it
(the first multiple not below low, then repeated addition while below high),
as a fixed-level list, into an in-memory layer.

Prints the medians of R interleaved runs of each, the engine's time with and
without loading the triangles (dialog 180's load of the array), their ratios
to GDAL's, and the peak resident size of the engine's run.
"""

import argparse
import json
import math
import os
import statistics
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


def gdal_contours(z, levels):
    from osgeo import gdal, ogr

    n = z.shape[0]
    t = time.perf_counter()
    raster = gdal.GetDriverByName("MEM").Create("", n, n, 1, gdal.GDT_Float64)
    # Node (i, j) at x = j, y = i: pixel centres on the nodes.
    raster.SetGeoTransform((-0.5, 1.0, 0.0, -0.5, 0.0, 1.0))
    raster.GetRasterBand(1).WriteArray(z)
    source = ogr.GetDriverByName("Memory").CreateDataSource("contours")
    layer = source.CreateLayer("contours", geom_type=ogr.wkbLineString25D)
    layer.CreateField(ogr.FieldDefn("id", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("elev", ogr.OFTReal))
    gdal.ContourGenerate(raster.GetRasterBand(1), 0, 0, levels, 0, 0, layer, 0, 1)
    count = layer.GetFeatureCount()
    return time.perf_counter() - t, count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", type=int, default=1000)
    ap.add_argument("--levels", type=int, default=100)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=os.environ.get("VX_BUILD_DIR", "build"))
    args = ap.parse_args()

    n = args.size
    rng = np.random.default_rng(20240612)
    yy, xx = np.meshgrid(np.arange(n, dtype=float), np.arange(n, dtype=float), indexing="ij")
    z = terrain(xx, yy) + rng.normal(0, 0.3, (n, n))

    # Two triangles a cell, as the bench's own grid splits them.
    xyz = np.stack([xx, yy, z], axis=-1)
    a, b, c, d = xyz[:-1, :-1], xyz[:-1, 1:], xyz[1:, 1:], xyz[1:, :-1]
    tris = np.concatenate([np.stack([a, b, c], axis=-2).reshape(-1, 3, 3),
                           np.stack([a, c, d], axis=-2).reshape(-1, 3, 3)])
    tin = os.path.join(tempfile.mkdtemp(prefix="vxbench-"), "grid.f64")
    tris.astype("<f8").tofile(tin)

    low, high = float(z.min()), float(z.max())
    interval = (high - low) / args.levels
    levels = engine_levels(low, high, interval)
    print(f"grid: {n} x {n} nodes, {len(tris)} triangles; {len(levels)} levels, interval {interval!r}")

    exe = os.path.join(args.build, "bench", "bench_contours")

    def engine(name):
        out = subprocess.run(
            [exe, f"--tin={tin}", f"--interval={interval!r}", f"--benchmark_filter={name}",
             "--benchmark_format=json"],
            check=True, capture_output=True, text=True).stdout
        return json.loads(out)["benchmarks"][0]

    ours, ours_loaded, theirs, rss, lines = [], [], [], 0.0, (0, 0)
    for _ in range(args.runs):
        steps = engine("BM_Steps181And182/")
        ours.append(steps["real_time"] / 1000.0)
        whole = engine("BM_LoadAndSteps")
        ours_loaded.append(whole["real_time"] / 1000.0)
        rss = max(rss, whole["peak_rss_MB"])
        seconds, count = gdal_contours(z, levels)
        theirs.append(seconds)
        lines = (int(steps["polylines"]), count)
    os.remove(tin)

    o, ol, g = statistics.median(ours), statistics.median(ours_loaded), statistics.median(theirs)
    print(f"GDAL contour generator on the raster:   {g:.3f} s ({lines[1]} lines)")
    print(f"engine steps 181 + 182:                 {o:.3f} s ({lines[0]} polylines)")
    print(f"engine with loading the triangles:      {ol:.3f} s (peak resident {rss:.0f} MB)")
    print(f"ratio engine / GDAL:                    {o / g:.2f}")
    print(f"ratio engine with loading / GDAL:       {ol / g:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
