"""vexmont outline: the outline of the survey points, as their convex hull
or dug inwards to a maximum edge length (dialog 30, steps 31 and 32)."""

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import check_room, make_room
from .. import Cancelled, HostError
from ..conversations import Session, _flat
from ..bulk import read_drawing, save_drawing
from ._survey_checks import survey_points
from ._model import numbers

DIALOG, HULL, DIG = 30, 31, 32

HELP = """\
Draws the outline of the survey points as a closed 3D polyline on the layer
the dialog names. Without --max-edge it is the convex hull; with it, every
hull edge longer than L is replaced by two edges through a point inside, as
long as one can be found. The hull's longest edge is printed, so that you
can choose L (the outline hugs the points more tightly as L gets smaller).
"""


@dataclass
class OutlineResult:
    points: int
    hull_longest: float
    vertices: int
    longest: float
    layer: str
    saved: Path | None = None


def outline(path, *, max_edge=None, output=None, session=None):
    session = session or Session()
    if max_edge is not None and not (math.isfinite(max_edge) and max_edge >= 0):
        raise HostError(f"--max-edge {max_edge}: the length must be a finite number of 0 or more")
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("outline cancelled; the drawing is unchanged")
    s = session.settings.section("contourmnt")
    layer = s.text("calquecont").strip()
    # The survey points the outline is drawn around may share its layer.
    inputs = [e.dxf.handle for e in drawing.msp if e.dxftype() not in ("POLYLINE", "LWPOLYLINE")]
    check_room(drawing, [layer], "the outline", keep=inputs)
    _, xyz = survey_points(drawing, s)
    if len(xyz) < 3:
        raise HostError(f"the drawing holds {len(xyz)} survey points of the chosen kind: an outline needs three")
    eng.AXPoints = _flat(xyz)
    session.lance(HULL)
    polygon = numbers(eng.AXPoints).reshape(-1, 3)
    hull_longest = float(numbers(eng.AXData)[0])
    longest = hull_longest
    if max_edge is not None:
        eng.AXData = [float(max_edge)]
        if session.lance(DIG) != 1:
            raise Cancelled("the dug outline was not valid and was not kept; the drawing is unchanged")
        polygon = numbers(eng.AXPoints).reshape(-1, 3)
        longest = float(numbers(eng.AXData)[0])
    ring = polygon[:-1] if len(polygon) > 1 and np.array_equal(polygon[0], polygon[-1]) else polygon
    make_room(drawing, [layer], "the outline", keep=inputs)
    drawing.add_polyline(ring, layer, kind="3d", closed=True)
    result = OutlineResult(len(xyz), hull_longest, len(ring), longest, layer)
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("outline", help="draw the outline of the survey points", description=HELP,
                            epilog="examples:\n  vexmont outline survey.dxf --batch\n"
                                   "  vexmont outline survey.dxf --max-edge 40 --batch\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the survey points")
    p.add_argument("--max-edge", metavar="L", type=float, help="dig the hull until no edge longer than L can be dug")
    add_dialog_options(p)
    add_output(p, "outline")
    return run


def run(args, session):
    r = outline(args.drawing, max_edge=args.max_edge, output=args.output, session=session)
    kind = "hull" if args.max_edge is None else f"outline dug to {args.max_edge:g}"
    print(f"{r.points} points; hull's longest edge {r.hull_longest:.3f}; {kind}: {r.vertices} vertices, "
          f"longest edge {r.longest:.3f}, on layer {r.layer}; saved {r.saved}")
