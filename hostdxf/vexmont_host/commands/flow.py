"""vexmont flow: the path a drop of water follows on a terrain model from
picked points (dialog 240, steps 241 to 244), one 3D polyline per branch."""

from dataclasses import dataclass, field
from pathlib import Path

from ..existing import check_room, handles_on, make_room
from .. import Cancelled
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import add_positions_option, attribs, faces_of, numbers, parse_positions

DIALOG, LOAD, TRACE, NEXT, RELEASE = 240, 241, 242, 243, 244

HELP = """\
Traces, from each position given with --at, the path that a drop of water
follows down the terrain model (its 3D faces): down the steepest slope of
each face, along valley edges from corner to lower corner, until it stops
in a pit or at the edge of the model. Where the flow divides (on a ridge,
or at a corner several faces drain from) each branch is drawn as its own
3D polyline on the layer the dialog names.
"""


@dataclass
class FlowResult:
    x: float
    y: float
    branches: list = field(default_factory=list)  # each an (n, 3) list of points


def flow(path, positions, *, output=None, session=None):
    session = session or Session()
    picks = parse_positions(positions, "start")
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("flow path cancelled; the drawing is unchanged")
    s = session.settings.section("ecoulement")
    layer = s.text("calquelig").strip()
    check_room(drawing, [layer], "the flow lines", empties=s.flag("effcalqlig"),
               keep=handles_on(drawing, [s.text("calque1")]))
    eng.AXPoints = faces_of(drawing, s.text("calque1").strip())
    results = []
    try:
        session.lance(LOAD)
        for x, y in picks:
            eng.AXPoints = [x, y]
            count = session.lance(TRACE)
            r = FlowResult(x, y)
            for _ in range(count):
                session.lance(NEXT)
                r.branches.append(numbers(eng.AXPoints).reshape(-1, 3).tolist())
            results.append(r)
    finally:
        session.lance(RELEASE)
    make_room(drawing, [layer], "the flow lines", empties=s.flag("effcalqlig"),
              keep=handles_on(drawing, [s.text("calque1")]))
    drawing.ensure_layer(layer)
    for r in results:
        for branch in r.branches:
            drawing.msp.add_polyline3d([tuple(p) for p in branch], dxfattribs=attribs(drawing, layer))
    saved, _ = save_drawing(drawing, target)
    return results, saved


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("flow", help="water-drop flow paths from picked points", description=HELP,
                            epilog="example:\n  vexmont flow survey.dxf --at 1000250,2000310 --at 1000400,2000100\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_positions_option(p, "a start of the drop")
    add_dialog_options(p)
    add_output(p, "flow paths")
    return run


def run(args, session):
    results, saved = flow(args.drawing, args.at, output=args.output, session=session)
    for r in results:
        if not r.branches:
            print(f"{r.x:.3f},{r.y:.3f}: no path (off the model, on a flat face or at the bottom of a pit)")
            continue
        drops = [b[0][2] - b[-1][2] for b in r.branches]
        print(f"{r.x:.3f},{r.y:.3f}: {len(r.branches)} branch{'es' if len(r.branches) != 1 else ''}, "
              f"{sum(len(b) for b in r.branches)} points, drop of {max(drops):.3f}")
    print(f"saved {saved}")
