#!/usr/bin/python3
"""Reading and writing terrain exchange files at survey scale: a LandXML
surface of a million faces and a PNEZD point file of a million points,
each timed beside the plain way of reading the same file in Python
(ElementTree's iterparse; numpy's loadtxt), in the same run.

    /usr/bin/python3 bench/bench_exchange.py [--faces N] [--points N] [--repeat R]
"""

import argparse
import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np

_root = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(_root / "hostdxf"))
# The native readers of the build tree (VX_BUILD_DIR, default build/).
sys.path.insert(0, str(Path(os.environ.get("VX_BUILD_DIR", _root / "build")) / "bindings" / "python"))
from vexmont_host.exchange import landxml, pointfile  # noqa: E402


def grid_surface(faces):
    """A grid TIN of about `faces` triangles on a gentle hill."""
    n = max(2, int(round((faces / 2) ** 0.5)) + 1)
    x, y = np.meshgrid(np.arange(n) * 2.0 + 500000.0, np.arange(n) * 2.0 + 6400000.0)
    z = 100.0 + 5.0 * np.sin(x / 50.0) * np.cos(y / 70.0)
    p = np.column_stack([x.ravel(), y.ravel(), z.ravel()])
    i = np.arange(n - 1)
    a = (i[None, :] + n * i[:, None]).ravel()
    tri = np.concatenate([np.column_stack([a, a + 1, a + n + 1]), np.column_stack([a, a + n + 1, a + n])])
    return p[tri]


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t)
    return min(times), out


def iterparse_alone(path):
    count = 0
    for _, elem in ET.iterparse(path, events=("end",)):
        if elem.tag.endswith("}P") or elem.tag.endswith("}F"):
            count += 1
            elem.clear()
    return count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--faces", type=int, default=1_000_000)
    ap.add_argument("--points", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        corners = grid_surface(args.faces)
        xml = tmp / "s.xml"
        t_write, _ = best(lambda: landxml.write(xml, corners, name="bench"), args.repeat)
        t_read, doc = best(lambda: landxml.read(xml), args.repeat)
        t_iter, count = best(lambda: iterparse_alone(xml), args.repeat)
        s = doc.surfaces[0]
        assert len(s.faces) == len(corners)
        size = os.path.getsize(xml) / 1e6
        print("readers:", "native" if landxml.native is not None else "Python only (build the tree for the native ones)")
        print(f"LandXML, {len(corners)} faces, {len(s.points)} points, {size:.0f} MB")
        print(f"  read   {t_read:7.3f} s   iterparse alone {t_iter:7.3f} s   ratio {t_read / t_iter:5.2f}")
        print(f"  write  {t_write:7.3f} s   iterparse alone {t_iter:7.3f} s   ratio {t_write / t_iter:5.2f}")

        rng = np.random.default_rng(1)
        n = args.points
        xyz = np.column_stack([rng.uniform(500000, 510000, n), rng.uniform(6400000, 6410000, n),
                               rng.uniform(90, 130, n)])
        pnezd = tmp / "p.csv"
        with open(pnezd, "w") as f:
            f.write("".join(f"{i + 1},{y:.4f},{x:.4f},{z:.4f},GROUND SHOT\n" for i, (x, y, z) in enumerate(xyz.tolist())))
        t_pts, pts = best(lambda: pointfile.read(pnezd, "PNEZD", ","), args.repeat)
        t_np, arr = best(lambda: np.loadtxt(pnezd, delimiter=",", usecols=(1, 2, 3)), args.repeat)
        assert np.array_equal(pts.xyz[:, [1, 0, 2]], arr)
        print(f"PNEZD, {n} points, {os.path.getsize(pnezd) / 1e6:.0f} MB")
        print(f"  read   {t_pts:7.3f} s   loadtxt alone   {t_np:7.3f} s   ratio {t_pts / t_np:5.2f}")


if __name__ == "__main__":
    main()
