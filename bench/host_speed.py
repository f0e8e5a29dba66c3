#!/usr/bin/python3
"""The vexmont host on a large drawing: triangulate, contours and render of
a survey of 100,000 points (a real USGS elevation model sampled at random
positions), each timed with the split between reading the drawing, the
engine, and writing (drawing the entities and saving the file; for the
picture, rasterising it and writing the file).

    /usr/bin/python3 bench/host_speed.py [--points N] [--keep DIR]

Runs against the build tree (VX_BUILD_DIR, default build/) with a private
settings store, in batch mode.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path

import numpy as np

_root = Path(__file__).resolve().parents[1]
_build = Path(os.environ.get("VX_BUILD_DIR", _root / "build"))
sys.path.insert(0, str(_root / "hostdxf"))
sys.path.insert(0, str(_build / "bindings" / "python"))

DEM = Path("/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz")


def survey(n, seed=7):
    """n points of the Jacksboro fault DEM, bilinear between its nodes, in
    metres about a local origin."""
    rng = np.random.default_rng(seed)
    if DEM.exists():
        z = np.load(DEM)["elevation"].astype(np.float64)
    else:  # a smooth stand-in where matplotlib's sample data is missing
        gx, gy = np.meshgrid(np.arange(403.0), np.arange(344.0))
        z = 300 + 40 * np.sin(gx / 30) * np.cos(gy / 45)
    rows, cols = z.shape
    spacing = 30.0
    x = rng.uniform(0, cols - 1, n)
    y = rng.uniform(0, rows - 1, n)
    i, j = np.minimum(y.astype(int), rows - 2), np.minimum(x.astype(int), cols - 2)
    fy, fx = y - i, x - j
    h = (z[i, j] * (1 - fx) * (1 - fy) + z[i, j + 1] * fx * (1 - fy) + z[i + 1, j] * (1 - fx) * fy
         + z[i + 1, j + 1] * fx * fy)
    return np.column_stack([500000.0 + x * spacing, 4000000.0 + y * spacing, np.round(h, 3)])


def write_survey(path, points):
    import ezdxf

    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    doc.layers.add("TOPO", color=3)
    for p in points:
        msp.add_point(tuple(p), dxfattribs={"layer": "TOPO"})
    doc.saveas(path)


class Split:
    """Time spent in reading, the engine and writing, by wrapping the host's
    functions that do each."""

    def __init__(self):
        self.spent = {"read": 0.0, "engine": 0.0, "write": 0.0}
        self._depth = 0

    @contextmanager
    def phase(self, name):
        if self._depth:
            yield
            return
        self._depth += 1
        t = time.perf_counter()
        try:
            yield
        finally:
            self.spent[name] += time.perf_counter() - t
            self._depth -= 1

    def wrap(self, owner, attr, name):
        original = getattr(owner, attr)
        split = self

        def timed(*args, **kwargs):
            with split.phase(name):
                return original(*args, **kwargs)

        if isinstance(owner.__dict__.get(attr), classmethod):
            setattr(owner, attr, classmethod(lambda cls, *a, **k: timed(*a, **k)))
        else:
            setattr(owner, attr, timed)


def instrument(split):
    from vexmont_host import bulk, conversations, drawing, layered, render

    for D in (drawing.Drawing, bulk.BulkDrawing):
        for attr in ("open", "points", "block_points", "polylines", "faces", "layers"):
            if attr in D.__dict__:
                split.wrap(D, attr, "read")
        for attr in ("add_face", "add_faces", "add_polyline", "add_spline", "erase_layer", "save"):
            if attr in D.__dict__:
                split.wrap(D, attr, "write")
    split.wrap(conversations, "face_triangles", "read")
    split.wrap(conversations, "add_faces", "write")
    for name in dir(conversations):
        if name.startswith("write_") or name.startswith("draw_"):
            split.wrap(conversations, name, "write")
    split.wrap(conversations.Session, "lance", "engine")
    # The picture: its heavy lines rasterised, the figure drawn and written.
    for attr in ("stroke_heavy_paths", "lay_heavy_paths"):
        if hasattr(layered, attr):
            split.wrap(layered, attr, "write")
    split.wrap(render, "_write", "write")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--points", type=int, default=100_000)
    ap.add_argument("--keep", metavar="DIR", help="work in DIR and keep the drawings")
    ap.add_argument("--plain", action="store_true", help="ezdxf for every entity (the host without its scanner)")
    ap.add_argument("--skip", metavar="C1,C2", default="", help="commands not to run (triangulate, contours, render)")
    args = ap.parse_args()
    work = Path(args.keep or tempfile.mkdtemp(prefix="vxhostbench-"))
    work.mkdir(parents=True, exist_ok=True)
    os.environ["VEXMONT_HKCU"] = str(work / "registry.db")
    os.environ["VX_REG_TOOL"] = str(_build / "tools" / "vexmont-reg")
    os.environ["VEXMONT_UI"] = "batch"
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    subprocess.run([str(_build / "tools" / "vxregsvr"), "/s", f"/i:{_build / 'data'}", str(_build / "src" / "libvxmt60.so")],
                   check=True)

    path = work / "survey.dxf"
    t = time.perf_counter()
    write_survey(path, survey(args.points))
    print(f"drawing of {args.points} points written in {time.perf_counter() - t:.2f} s ({path.stat().st_size / 1e6:.1f} MB)")

    from vexmont_host import bulk, conversations, render

    if args.plain:
        bulk.scan_dxf_entities = None
    from vexmont_host.options import contour_options, triangulation_options
    from vexmont_host.settings import PRODUCT_KEY, SettingsStore

    store = SettingsStore()
    triangulation_options(store, points_layer="TOPO", layer="MNT")
    for name, value in dict(cbSelRup="0", cbUseCont="0", cbUseTrous="0", cbDelCalq="1", cbRapport="0").items():
        store.write(PRODUCT_KEY + "\\triangulation", name, value)
    contour_options(store, interval=10, minor=2, smooth="none")
    store.write(PRODUCT_KEY + "\\courbes", "effcalq", "1")

    split = Split()
    instrument(split)

    skip = set(args.skip.split(","))
    print(f"{'command':<12} {'total s':>8} {'read':>7} {'engine':>7} {'write':>7} {'other':>7}")

    def timed(name, fn):
        if name in skip:
            return None
        for k in split.spent:
            split.spent[k] = 0.0
        t = time.perf_counter()
        out = fn()
        total = time.perf_counter() - t
        spent = split.spent
        other = total - sum(spent.values())
        print(f"{name:<12} {total:8.2f} {spent['read']:7.2f} {spent['engine']:7.2f} {spent['write']:7.2f} {other:7.2f}",
              flush=True)
        return out

    session = conversations.Session(settings=store)
    r = timed("triangulate", lambda: conversations.triangulate(path, session=session))
    c = timed("contours", lambda: conversations.contours(path, faces_layer="MNT", session=session))
    timed("render", lambda: render.render(path, work / "survey.png", layers=None))
    if r and c:
        print(f"{r.triangles} triangles, {c.lines} contour lines")


if __name__ == "__main__":
    main()
