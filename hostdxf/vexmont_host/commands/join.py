"""vexmont join: joins the 3D polylines of a drawing whose ends meet in plan
(dialog 50, steps 51 to 53)."""

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .. import Cancelled, EngineFailure, HostError
from .. import progress
from ..bulk import read_drawing, save_drawing
from .polyline_edit import erase, layer_filter, polylines_3d, set_points

DIALOG, START, ADD, NEXT = 50, 51, 52, 53
ABSORBED, EXTENDED, DONE, UNCHANGED = 0, 1, 2, 3

HELP = """\
Joins 3D polylines whose ends meet in plan, within the dialog's precision.
The polylines are taken in drawing order; each one takes in, one after the
other, every later polyline that touches one of its ends, turning pieces
round as needed. Where two ends meet, the dialog's join mode keeps the
higher vertex, the lower one, or both (a short segment then links them). A
joined polyline keeps its handle, layer and properties; the polylines it
took in are erased. Nothing else in the drawing changes.

One run of the engine joins each polyline only with the polylines after it
in the drawing, so pieces drawn in a mixed order may need several runs; the
command repeats them until one joins nothing more (--single-run stops after
the first, as the engine's add-in does).
"""

EPILOG = """\
examples:
  vexmont join survey.dxf
  vexmont join survey.dxf --batch --layer BREAKLINES -o joined.dxf
"""


@dataclass
class JoinResult:
    polylines: int
    joined: int = 0  # polylines extended at least once
    erased: int = 0
    runs: int = 0
    saved: Path | None = None
    backup: Path | None = None


def join(path, *, layer=None, output=None, single_run=False, session):
    layers = layer_filter(layer)
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    lines = polylines_3d(drawing, layers)
    if not lines:
        where = f"layer {layer}" if layer else "the drawing"
        raise HostError(f"{drawing.path}: {where} holds no 3D polyline to join")
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("joining cancelled; the drawing is unchanged")
    result = JoinResult(len(lines))
    extended = set()
    # Every run that joins something leaves fewer polylines, so the runs
    # end; a run that joins nothing ends them.
    while True:
        result.runs += 1
        joined = _run(session, drawing, lines, result)
        extended |= joined
        if single_run or not joined:
            break
        lines = polylines_3d(drawing, layers)
    result.joined = len(extended)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def _run(session, drawing, lines, result):
    """One run of steps 51 to 53 over `lines`; returns the handles extended."""
    eng = session.engine
    session.lance(START)
    for line in progress.each(lines, "joining", unit=" lines"):
        eng.AXPoints = np.ascontiguousarray(line.points.reshape(-1))
        eng.AXData = [line.handle]
        session.lance(ADD)
    extended = set()
    by_handle = {line.handle: line for line in lines}
    # The k-th answer is about the k-th polyline sent; one more ends the run.
    for k in range(len(lines) + 1):
        answer = session.lance(NEXT)
        if answer == DONE:
            break
        if answer == ABSORBED:
            erase(drawing, lines[k].handle)
            result.erased += 1
        elif answer in (EXTENDED, UNCHANGED):
            handle = str(list(eng.AXData)[0])
            if handle not in by_handle:
                raise EngineFailure(f"the engine answered for polyline {handle}, which was not sent")
            if answer == EXTENDED:
                set_points(drawing, handle, np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3))
                extended.add(handle)
        else:
            raise EngineFailure(f"the engine gave the unknown answer {answer} to step {NEXT}")
    else:
        raise EngineFailure(f"the engine did not end the joining after {len(lines)} polylines")
    return extended


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "join", help="join 3D polylines whose ends meet", description=HELP, epilog=EPILOG, formatter_class=formatter
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the polylines")
    p.add_argument("--layer", metavar="L1,L2", help="only the 3D polylines of these layers (comma-separated)")
    p.add_argument("--single-run", action="store_true", help="one run of the engine only, even if more could join")
    add_dialog_options(p)
    add_output(p, "joined polylines")
    return p


def run(args, session, say):
    r = join(args.drawing, layer=args.layer, output=args.output, single_run=args.single_run, session=session)
    left = r.polylines - r.erased
    runs = f"{r.runs} run{'s' if r.runs != 1 else ''}"
    print(
        f"{r.saved}: {r.polylines} 3D polylines joined into {left} in {runs} "
        f"({r.joined} extended, {r.erased} taken in and erased)"
    )
