"""vexmont snap: moves the vertices of 3D polylines onto nearby survey points
(dialog 300, steps 301 to 303)."""

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .. import Cancelled, HostError
from .. import progress
from ..bulk import read_drawing, save_drawing
from .polyline_edit import layer_filter, polylines_3d, set_points

DIALOG, LOAD, SNAP, RELEASE = 300, 301, 302, 303

HELP = """\
Moves the vertices of 3D polylines onto survey points: a vertex within the
dialog's search radius (in plan) of a point takes that point's position and
altitude. Where several points are within the radius, the first in order of
x, then y, is taken, not the nearest. The dialog says which entities are the
points: POINT entities, block references (by their insertion point), or
both. A polyline is changed only when a vertex moves.
"""

EPILOG = """\
examples:
  vexmont snap survey.dxf
  vexmont snap survey.dxf --batch --layer BREAKLINES --points-layer TOPO_POINTS
"""


@dataclass
class SnapResult:
    polylines: int
    points: int
    changed: int
    moved: int
    saved: Path | None = None
    backup: Path | None = None


def snap(path, *, layer=None, points_layer=None, output=None, session):
    layers = layer_filter(layer)
    point_layers = layer_filter(points_layer)
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    lines = polylines_3d(drawing, layers)
    if not lines:
        where = f"layer {layer}" if layer else "the drawing"
        raise HostError(f"{drawing.path}: {where} holds no 3D polyline to move onto points")
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("repositioning cancelled; the drawing is unchanged")
    s = session.settings.section("reposition")
    if s.flag("blocs"):
        refs = drawing.block_points(point_layers)
    elif s.flag("pointsblocs"):
        refs = np.vstack([drawing.points(point_layers), drawing.block_points(point_layers)])
    else:
        refs = drawing.points(point_layers)
    if not len(refs):
        raise HostError(f"{drawing.path}: there is no point to move the vertices onto")
    result = SnapResult(len(lines), len(refs), 0, 0)
    eng.AXPoints = np.ascontiguousarray(refs.reshape(-1))
    session.lance(LOAD)
    try:
        for line in progress.each(lines, "snapping", unit=" lines"):
            eng.AXPoints = np.ascontiguousarray(line.points.reshape(-1))
            moved = session.lance(SNAP)
            if moved:
                set_points(drawing, line.handle, np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3))
                result.changed += 1
                result.moved += moved
    finally:
        session.lance(RELEASE)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "snap", help="move 3D polyline vertices onto survey points", description=HELP, epilog=EPILOG,
        formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the polylines and points")
    p.add_argument("--layer", metavar="L1,L2", help="only the 3D polylines of these layers (comma-separated)")
    p.add_argument("--points-layer", metavar="L1,L2", help="only the points or blocks of these layers")
    add_dialog_options(p)
    add_output(p, "moved polylines")
    return p


def run(args, session, say):
    r = snap(args.drawing, layer=args.layer, points_layer=args.points_layer, output=args.output, session=session)
    print(f"{r.saved}: {r.moved} vertices of {r.changed} of {r.polylines} 3D polylines moved onto {r.points} points")
