"""vexmont stats: the figures of a model, its faces numbered on the drawing
when asked and the report file per face (dialog 80, step 81)."""

from dataclasses import dataclass
from pathlib import Path

from ..existing import check_room, handles_on, make_room
from .. import Cancelled
from ..conversations import Session, _drawing_name
from ..bulk import read_drawing, save_drawing
from ._model import attribs, faces_of, numbers

DIALOG, COMPUTE = 80, 81

HELP = """\
Prints the figures of a terrain model (its 3D faces): number of faces,
extents, lowest and highest altitude, total plan area, total surface area
and the volume above each face's lowest corner. As the dialog asks, the
faces are numbered on the drawing (a text at each face's centre) and a
report with one line per face is written, by default next to the drawing
as NAME_faces.txt (written by the engine: Windows-1252, CR LF line ends).
"""


@dataclass
class StatsResult:
    report: str
    faces: int
    xmin: float
    ymin: float
    xmax: float
    ymax: float
    zmin: float
    zmax: float
    area2d: float
    area3d: float
    volume: float
    written: bool = False
    numbered: int = 0
    saved: Path | None = None


def stats(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    eng.AXData = [_drawing_name(drawing.path)]
    if session.lance(DIALOG) != 1:
        raise Cancelled("statistics cancelled; the drawing is unchanged")
    s = session.settings.section("stats")
    if s.flag("numeroter"):
        check_room(drawing, [s.text("calque")], "the face numbers", empties=s.flag("cbDelCalq"),
                   keep=handles_on(drawing, [s.text("calque1")]))
    eng.AXPoints = faces_of(drawing, s.text("calque1").strip())
    session.lance(COMPUTE, "computing the statistics")
    figures = list(eng.AXData)
    result = StatsResult(str(figures[0]), int(figures[1]), *[float(v) for v in figures[2:11]])
    result.written = s.flag("ecritfic")
    if s.flag("numeroter"):
        centres = numbers(eng.AXPoints).reshape(-1, 3)
        layer = s.text("calque").strip()
        make_room(drawing, [layer], "the face numbers", empties=s.flag("cbDelCalq"),
                  keep=handles_on(drawing, [s.text("calque1")]))
        height = s.number("httxt", 1.0)
        for i, (x, y, z) in enumerate(centres, start=1):
            text = drawing.msp.add_text(str(i), dxfattribs={**attribs(drawing, layer), "height": height})
            text.set_placement((x, y, z), align=_middle())
        result.numbered = len(centres)
        result.saved, _ = save_drawing(drawing, target)
    return result


def _middle():
    from ezdxf.enums import TextEntityAlignment

    return TextEntityAlignment.MIDDLE_CENTER


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("stats", help="figures of a model, per face in a report", description=HELP,
                            epilog="example:\n  vexmont stats survey.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_dialog_options(p)
    add_output(p, "face numbers")
    return run


def run(args, session):
    r = stats(args.drawing, output=args.output, session=session)
    print(f"faces:          {r.faces}")
    print(f"lower left:     {r.xmin:.3f}, {r.ymin:.3f}")
    print(f"upper right:    {r.xmax:.3f}, {r.ymax:.3f}")
    print(f"altitudes:      {r.zmin:.3f} to {r.zmax:.3f}")
    print(f"plan area:      {r.area2d:.3f} square units")
    print(f"surface area:   {r.area3d:.3f} square units")
    print(f"volume above each face's lowest corner: {r.volume:.3f} cubic units")
    if r.written:
        print(f"report: {r.report}")
    if r.numbered:
        print(f"{r.numbered} faces numbered; saved {r.saved}")
