"""vexmont extremes: circles around the lowest and highest corners of a
model, and its four altitude figures (dialog 280, step 281)."""

from dataclasses import dataclass
from pathlib import Path

from .. import Cancelled, HostError
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import circle_layers_free, draw_circles, faces_of, numbers

DIALOG, COMPUTE = 280, 281

HELP = """\
Finds the lowest and the highest corners of a terrain model (its 3D faces)
and draws a circle around each, on the layers and in the colours the
dialog asks; prints the lowest, highest and mean corner altitudes and the
range.
"""


@dataclass
class ExtremesResult:
    zmin: float
    zmax: float
    mean: float
    range: float
    low: list
    high: list
    saved: Path | None = None


def extremes(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("altitude extremes cancelled; the drawing is unchanged")
    s = session.settings.section("zminmax")
    circle_layers_free(drawing, s, [s.text("calquemin"), s.text("calquemax")], "extremes")
    eng.AXPoints = faces_of(drawing, s.text("calque1").strip())
    session.lance(COMPUTE)
    low = numbers(eng.AXPoints).reshape(-1, 3)
    high = numbers(eng.AXData).reshape(-1, 3)
    figures = numbers(eng.AXCalques)
    if figures.size != 4:
        raise HostError(f"the engine returned {figures.size} altitude figures instead of 4")
    marks = [(s.text("calquemin").strip(), s.integer("coulmin"), low), (s.text("calquemax").strip(), s.integer("coulmax"), high)]
    draw_circles(drawing, s, marks, "extremes")
    result = ExtremesResult(*figures.tolist(), low=low.tolist(), high=high.tolist())
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("extremes", help="mark the lowest and highest points of a model", description=HELP,
                            epilog="example:\n  vexmont extremes survey.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_dialog_options(p)
    add_output(p, "circles")
    return run


def run(args, session):
    r = extremes(args.drawing, output=args.output, session=session)
    print(f"lowest {r.zmin:.3f} ({len(r.low)} point{'s' if len(r.low) != 1 else ''}), "
          f"highest {r.zmax:.3f} ({len(r.high)} point{'s' if len(r.high) != 1 else ''}), "
          f"mean {r.mean:.3f}, range {r.range:.3f}; saved {r.saved}")
