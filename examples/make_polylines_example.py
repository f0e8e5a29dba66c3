#!/usr/bin/python3
"""Builds examples/broken_polylines.dxf, a drawing of survey line work as it
comes from the field, for the polyline tools (vexmont thin, join, snap,
to3d). The ground is the real Jacksboro fault DEM that Debian ships with
matplotlib, read through the site of make_example.py.

  TOPO_POINTS  the surveyed points: a point every 8 m or so along each line,
               its position and altitude as measured;
  LINEWORK     the same lines as the field crew drew them, as 3D polylines:
               broken into pieces (some drawn backwards), their ends a few
               hundredths of a millimetre apart, vertices picked twice, a
               vertex a few centimetres off the point it stands for;
  PLAN         2D polylines of a planned track, with arcs (bulges), at a
               fixed elevation, to be turned into 3D polylines.

    /usr/bin/python3 examples/make_polylines_example.py [-o examples/broken_polylines.dxf]
"""

import argparse
import math
from pathlib import Path

import numpy as np

import ezdxf

from make_example import Site

SEED = 20


def lines_across(site, rng, count):
    """Survey lines: gently winding traverses across the site."""
    e0, e1, n0, n1 = site.bounds
    lines = []
    for k in range(count):
        n = n0 + (n1 - n0) * (k + 0.5) / count
        e = np.arange(e0 + 40, e1 - 40, 8.0) + rng.uniform(-0.8, 0.8)
        nn = n + 25 * np.sin((e - e0) / 180 + k) + rng.uniform(-0.5, 0.5, e.size)
        lines.append(np.column_stack([e, nn, site.altitude(e, nn)]))
    return lines


def broken(line, rng):
    """The pieces a field crew leaves of one line."""
    pieces = []
    a = 0
    while a < len(line) - 1:
        b = min(len(line) - 1, a + int(rng.integers(3, 12)))
        piece = line[a : b + 1].copy()
        # The start of a piece is picked again near the end of the previous
        # one: within a tenth of a millimetre, at the altitude measured again.
        piece[0, :2] += rng.uniform(-4e-5, 4e-5, 2)
        piece[0, 2] += rng.uniform(-0.02, 0.02)
        # A vertex picked twice, and one a few centimetres off its point.
        if len(piece) > 3 and rng.random() < 0.5:
            i = int(rng.integers(1, len(piece) - 1))
            piece = np.insert(piece, i, piece[i] + [3e-5, -2e-5, 0.4], axis=0)
        if len(piece) > 3:
            i = int(rng.integers(1, len(piece) - 1))
            piece[i, :2] += rng.uniform(-0.05, 0.05, 2)
        if rng.random() < 0.4:
            piece = piece[::-1]
        pieces.append(piece)
        a = b
    return pieces


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", default=str(Path(__file__).with_name("broken_polylines.dxf")))
    args = parser.parse_args()
    rng = np.random.default_rng(SEED)
    site = Site()
    doc = ezdxf.new("R2010")
    for name, colour in (("TOPO_POINTS", 3), ("LINEWORK", 1), ("PLAN", 5)):
        doc.layers.add(name, color=colour)
    msp = doc.modelspace()
    lines = lines_across(site, rng, 6)
    for line in lines:
        for p in line:
            msp.add_point(tuple(p), dxfattribs={"layer": "TOPO_POINTS"})
    pieces = [p for line in lines for p in broken(line, rng)]
    order = rng.permutation(len(pieces))
    for k in order:
        msp.add_polyline3d([tuple(map(float, p)) for p in pieces[k]], dxfattribs={"layer": "LINEWORK"})
    e0, e1, n0, n1 = site.bounds
    ec, nc = (e0 + e1) / 2, (n0 + n1) / 2
    # A track: straights joined by arcs (bulge 0.4 is about 87 degrees).
    track = [
        (ec - 900, nc - 600, 0.0),
        (ec - 200, nc - 600, 0.4),
        (ec + 100, nc - 300, 0.0),
        (ec + 100, nc + 300, -0.3),
        (ec + 500, nc + 650, 0.0),
        (ec + 900, nc + 650, 0.0),
    ]
    msp.add_lwpolyline(track, format="xyb", dxfattribs={"layer": "PLAN", "elevation": 300.0})
    loop = [(ec - 400, nc + 200, 1.0), (ec - 100, nc + 200, 1.0)]  # a circle of two half arcs
    msp.add_lwpolyline(loop, format="xyb", close=True, dxfattribs={"layer": "PLAN", "elevation": 300.0})
    doc.saveas(args.output)
    print(f"{args.output}: {sum(len(l) for l in lines)} points, {len(pieces)} pieces of {len(lines)} lines, 2 plan polylines")


if __name__ == "__main__":
    main()
