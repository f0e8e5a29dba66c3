"""vexmont thin: removes superfluous vertices from the 3D polylines of a
drawing (dialog 40, step 42)."""

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .. import Cancelled, HostError
from .. import progress
from ..bulk import read_drawing, save_drawing
from .polyline_edit import layer_filter, polylines_3d, set_points

DIALOG, STEP, PROGRESS_OPEN, PROGRESS_CLOSE = 40, 42, 1000, 1002

HELP = """\
Removes superfluous vertices from 3D polylines: a vertex that repeats, in
plan and within the dialog's precision, the vertex kept just before it (its
altitude is lost), and a vertex that comes back exactly onto a vertex kept
further back (the first vertex excepted, so a closed line keeps its closing
vertex). A polyline is changed only when it loses vertices; it keeps its
handle, layer and properties.
"""

EPILOG = """\
examples:
  vexmont thin survey.dxf
  vexmont thin survey.dxf --batch --layer BREAKLINES
"""


@dataclass
class ThinResult:
    polylines: int
    changed: int
    removed: int
    saved: Path | None = None
    backup: Path | None = None


def thin(path, *, layer=None, output=None, session):
    layers = layer_filter(layer)
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    lines = polylines_3d(drawing, layers)
    if not lines:
        where = f"layer {layer}" if layer else "the drawing"
        raise HostError(f"{drawing.path}: {where} holds no 3D polyline to thin")
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("thinning cancelled; the drawing is unchanged")
    result = ThinResult(len(lines), 0, 0)
    eng.AXData = [len(lines)]
    session.lance(PROGRESS_OPEN)
    try:
        for line in progress.each(lines, "thinning", unit=" lines"):
            eng.AXPoints = np.ascontiguousarray(line.points.reshape(-1))
            kept = session.lance(STEP)
            if kept:
                points = np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3)
                set_points(drawing, line.handle, points)
                result.changed += 1
                result.removed += len(line.points) - len(points)
    finally:
        session.lance(PROGRESS_CLOSE)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "thin", help="remove repeated vertices from 3D polylines", description=HELP, epilog=EPILOG,
        formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the polylines")
    p.add_argument("--layer", metavar="L1,L2", help="only the 3D polylines of these layers (comma-separated)")
    add_dialog_options(p)
    add_output(p, "thinned polylines")
    return p


def run(args, session, say):
    r = thin(args.drawing, layer=args.layer, output=args.output, session=session)
    print(f"{r.saved}: {r.removed} vertices removed from {r.changed} of {r.polylines} 3D polylines")
