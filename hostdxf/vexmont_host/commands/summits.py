"""vexmont summits: circles around the high and low points of a model
(dialog 130, step 131)."""

from dataclasses import dataclass
from pathlib import Path

from .. import Cancelled
from ..conversations import Session
from ..bulk import read_drawing, save_drawing
from ._model import circle_layers_free, draw_circles, faces_of, numbers

DIALOG, COMPUTE = 130, 131

HELP = """\
Finds the summits (points higher than every neighbour in all the faces
around them) and the pits (lower than every neighbour) of a terrain model
and draws a circle around each, on the layers and in the colours the dialog
asks. With the dialog's "only the lowest and highest altitude" option, only
those at the model's overall extremes are kept.
"""


@dataclass
class SummitsResult:
    high: list
    low: list
    saved: Path | None = None


def summits(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("high and low points cancelled; the drawing is unchanged")
    s = session.settings.section("pthautbas")
    circle_layers_free(drawing, s, [s.text(name) for flag, name in (("chhaut", "calquehaut"), ("chbas", "calquebas"))
                                    if s.flag(flag)], "high and low points")
    eng.AXPoints = faces_of(drawing, s.text("calque1").strip())
    session.lance(COMPUTE)
    high = numbers(eng.AXPoints).reshape(-1, 3)
    low = numbers(eng.AXData).reshape(-1, 3)
    wanted = []
    if s.flag("chhaut"):
        wanted.append((s.text("calquehaut").strip(), s.integer("coulhaut"), high))
    if s.flag("chbas"):
        wanted.append((s.text("calquebas").strip(), s.integer("coulbas"), low))
    draw_circles(drawing, s, wanted, "high and low points")
    result = SummitsResult(high.tolist() if s.flag("chhaut") else [], low.tolist() if s.flag("chbas") else [])
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("summits", help="mark the high and low points of a model", description=HELP,
                            epilog="example:\n  vexmont summits survey.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_dialog_options(p)
    add_output(p, "circles")
    return run


def run(args, session):
    r = summits(args.drawing, output=args.output, session=session)
    print(f"{len(r.high)} summit{'s' if len(r.high) != 1 else ''}, {len(r.low)} pit{'s' if len(r.low) != 1 else ''}"
          f"; saved {r.saved}")
