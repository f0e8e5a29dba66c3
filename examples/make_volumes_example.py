#!/usr/bin/python3
"""Builds a cut-and-fill example drawing from real elevation data: the
Jacksboro fault DEM (Tennessee) that Debian ships with matplotlib.

  GROUND  the existing ground: a TIN of half the DEM's nodes in a window of
          the grid (about 6 000 3D faces), nodes 30 m apart;
  DESIGN  a levelled platform with a 1 % fall to the east, triangulated on
          its own coarser, irregular set of points over the same area.

Coordinates are metres ($INSUNITS = 6). The same seed gives the same
drawing.

    /usr/bin/python3 examples/make_volumes_example.py [-o site.dxf]
"""

import argparse
from pathlib import Path

import ezdxf
import numpy as np
from matplotlib import cbook
from scipy.spatial import Delaunay

ROWS = (150, 206)
COLS = (330, 386)
SPACING = 30.0
EAST0, NORTH0 = 1_000_000.0, 2_000_000.0


def ground(rng):
    dem = np.load(cbook.get_sample_data("jacksboro_fault_dem.npz", asfileobj=False))
    z = dem["elevation"].astype(np.float64)[ROWS[0] : ROWS[1], COLS[0] : COLS[1]]
    rows, cols = z.shape
    jj, ii = np.meshgrid(np.arange(cols), np.arange(rows))
    keep = rng.random(z.shape) < 0.5
    keep[0, :] = keep[-1, :] = keep[:, 0] = keep[:, -1] = True
    x = EAST0 + jj[keep] * SPACING
    y = NORTH0 + (rows - 1 - ii[keep]) * SPACING
    return np.column_stack([x, y, z[keep]]), (cols - 1) * SPACING, (rows - 1) * SPACING


def design(rng, width, height, level):
    n = 16
    gx, gy = np.meshgrid(np.linspace(0, width, n), np.linspace(0, height, n))
    inner = (gx > 0) & (gx < width) & (gy > 0) & (gy < height)
    step = width / (n - 1)
    gx = gx + inner * rng.uniform(-0.3, 0.3, gx.shape) * step
    gy = gy + inner * rng.uniform(-0.3, 0.3, gy.shape) * step
    x = EAST0 + gx.ravel()
    y = NORTH0 + gy.ravel()
    return np.column_stack([x, y, level - 0.01 * (x - EAST0)])


def add_tin(msp, pts, layer):
    tin = Delaunay(pts[:, :2])
    for a, b, c in tin.simplices:
        p = [tuple(pts[k]) for k in (a, b, c)]
        msp.add_3dface([p[0], p[1], p[2], p[2]], dxfattribs={"layer": layer})
    return len(tin.simplices)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", default=str(Path(__file__).with_name("site.dxf")))
    parser.add_argument("--seed", type=int, default=5)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    pts, width, height = ground(rng)
    level = float(np.median(pts[:, 2]))
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 6
    doc.layers.add("GROUND", color=8)
    doc.layers.add("DESIGN", color=4)
    msp = doc.modelspace()
    n1 = add_tin(msp, pts, "GROUND")
    n2 = add_tin(msp, design(rng, width, height, level + 5.0), "DESIGN")
    doc.saveas(args.output)
    print(f"{args.output}: {n1} ground faces, {n2} design faces, platform at {level + 5.0:.2f} m falling 1 % east")


if __name__ == "__main__":
    main()
