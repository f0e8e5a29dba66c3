"""vexmont intersect: the lines where two terrain models cross (dialog 140,
steps 141 to 144), drawn flat or in 3D as the dialog stores."""

from dataclasses import dataclass, field
from pathlib import Path

from ..existing import check_room, handles_on, make_room
from .. import Cancelled
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import attribs, faces_of, numbers

DIALOG, LOAD1, LOAD2, COMPUTE, NEXT = 140, 141, 142, 143, 144

HELP = """\
Finds where the models of two face layers cross in space (an existing
ground and a project surface, say) and draws the crossing lines on the
layer the dialog names: as 3D polylines, or flat at their first point's
altitude when the dialog asks for 2D.
"""


@dataclass
class IntersectResult:
    lines: list = field(default_factory=list)
    flat: bool = False
    saved: Path | None = None


def intersect(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("intersection cancelled; the drawing is unchanged")
    s = session.settings.section("intermnt")
    layer = s.text("calquelig").strip()
    inputs = handles_on(drawing, [s.text("calque1"), s.text("calque2")])
    check_room(drawing, [layer], "the intersection lines", keep=inputs)
    first = faces_of(drawing, s.text("calque1").strip())
    second = faces_of(drawing, s.text("calque2").strip())
    eng.AXPoints = first
    session.lance(LOAD1)
    eng.AXPoints = second
    session.lance(LOAD2)
    result = IntersectResult(flat=s.flag("lig2d"))
    if session.lance(COMPUTE) > 0:
        while session.lance(NEXT) == 1:
            result.lines.append(numbers(eng.AXPoints).reshape(-1, 3).tolist())
    if not result.lines:
        return result
    make_room(drawing, [layer], "the intersection lines", keep=inputs)
    drawing.ensure_layer(layer)
    for line in result.lines:
        if result.flat:
            z = line[0][2]
            drawing.add_polyline([(x, y, z) for x, y, _ in line], layer)
        else:
            drawing.msp.add_polyline3d([tuple(p) for p in line], dxfattribs=attribs(drawing, layer))
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("intersect", help="the crossing lines of two models", description=HELP,
                            epilog="example:\n  vexmont intersect project.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds both models' 3D faces")
    add_dialog_options(p)
    add_output(p, "crossing lines")
    return run


def run(args, session):
    r = intersect(args.drawing, output=args.output, session=session)
    if not r.lines:
        print("the two models do not cross; the drawing is unchanged")
        return
    length = sum(sum(((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2) ** 0.5 for a, b in zip(l, l[1:])) for l in r.lines)
    print(f"{len(r.lines)} crossing line{'s' if len(r.lines) != 1 else ''}, {length:.3f} long in plan, "
          f"drawn {'flat' if r.flat else 'in 3D'}; saved {r.saved}")
