"""vexmont section: a terrain cross-section along a line, previewed, then
drawn with its frame, texts and reference lines (command 260, step 261)."""

from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import attribs, choose_model_layer, faces_of, numbers, parse_position

COMMAND, RELEASE = 260, 261
RED = 1  # the parts of the line off the model

HELP = """\
Cuts the terrain model (its 3D faces) along the straight line from --from
to --to. The preview shows the section with an adjustable vertical
exaggeration and its figures (lowest and highest altitude, plan and 3D
lengths); "Dessiner" opens the drawing dialog: distance and altitude
scales, datum plane, minimum distance between drawn points, the section's
name, layer and text size, and its style: a plain section (altitude and
distance texts, reference lines, ticks) or one with a title block
(altitudes, partial and cumulative distances in rows under it).

The section is drawn with its lower left corner at --at (default: below
the model). Parts of the line that lie off the model are drawn in red.
"""


@dataclass
class SectionResult:
    points: int
    layer: str
    start_off: bool
    end_off: bool
    saved: Path | None = None


def _align():
    from ezdxf.enums import TextEntityAlignment

    return {"LEFT": TextEntityAlignment.LEFT, "RIGHT": TextEntityAlignment.RIGHT}


def _text(drawing, text, at, height, layer, rotation=0.0, align="LEFT"):
    t = drawing.msp.add_text(text, height=height, rotation=rotation, dxfattribs=attribs(drawing, layer))
    t.set_placement((at[0], at[1]), align=_align()[align])
    return t


def _line(drawing, a, b, layer, colour=0):
    drawing.msp.add_line((a[0], a[1], 0.0), (b[0], b[1], 0.0), dxfattribs=attribs(drawing, layer, colour))


def _draw(drawing, origin, pts, alt, dist, header, s):
    ox, oy = origin
    layer = s.text("calque").strip()
    start_off, end_off, pc0, pc1, pc2 = header
    title_h = s.number("httxt", 1.0) or 1.0
    xy = np.column_stack([ox + pts[:, 0], oy + pts[:, 1]])
    top = float(max(xy[:, 1].max(), oy))
    right = float(xy[:, 0].max())
    # The profile; its first and last segments in red where the line runs off the model.
    first = 1 if start_off and len(xy) > 1 else 0
    last = len(xy) - 1 if end_off and len(xy) > 1 else len(xy)
    body = xy[first:last]
    if len(body) >= 2:
        drawing.add_polyline(np.column_stack([body, np.zeros(len(body))]), layer)
    if first:
        _line(drawing, xy[0], xy[1], layer, RED)
    if last < len(xy):
        _line(drawing, xy[-2], xy[-1], layer, RED)
    # The frame: the datum line, both ends, and the title.
    _line(drawing, (ox, oy), (right, oy), layer)
    _line(drawing, (ox, oy), (ox, top), layer)
    _line(drawing, (right, oy), (right, xy[-1, 1]), layer)
    _text(drawing, s.text("nomcoupe"), (ox, top + title_h), title_h, layer)
    if s.flag("rbCart"):
        h = s.number("edHtTxtCart", 0.0) or title_h * 0.5
        rows = [(name, values) for flag, name, values in (
            ("crealtsimp", "Altitudes", [f"{z:.3f}" for z in alt]),
            ("credpSimp", "Distances partielles", [f"{d:.3f}" for d in np.diff(np.concatenate([[0.0], dist]))]),
            ("credcumSimp", "Distances cumulées", [f"{d:.3f}" for d in dist]),
        ) if s.flag(flag)]
        row_h = 8 * h
        _text(drawing, f"Plan de comparaison : {pc2:.3f}", (ox - 2 * h, oy), h, layer, align="RIGHT")
        for k, (name, values) in enumerate(rows):
            y0 = oy - (k + 1) * row_h
            _line(drawing, (ox - 24 * h, y0), (right, y0), layer)
            _text(drawing, name, (ox - 2 * h, y0 + row_h / 2), h, layer, align="RIGHT")
            for x, v in zip(xy[:, 0], values):
                _text(drawing, v, (x + h / 2, y0 + h / 2), h, layer, rotation=90.0)
        if rows:
            _line(drawing, (ox - 24 * h, oy), (ox - 24 * h, oy - len(rows) * row_h), layer)
    else:
        h = s.number("edHtTxtSimp", 0.0) or title_h * 0.5
        tick = s.number("edLongTiret", 0.0) or h
        _text(drawing, f"{pc2:.3f}", (ox - h, oy), h, layer, align="RIGHT")
        for (x, y), z, d in zip(xy, alt, dist):
            if s.flag("ligrapAlt"):
                _line(drawing, (x, oy), (x, y), layer)
            if s.flag("crealt"):
                _text(drawing, f"{z:.3f}", (x - h / 2, oy + h / 2), h, layer, rotation=90.0)
            _line(drawing, (x, oy), (x, oy - tick), layer)
            if s.flag("ligrapDis"):
                _line(drawing, (x, oy - tick), (x, oy - tick - 8 * h), layer)
            if s.flag("credis"):
                _text(drawing, f"{d:.3f}", (x - h / 2, oy - tick - h / 2), h, layer, rotation=90.0, align="RIGHT")


def section(path, start, end, *, at=None, faces_layer=None, output=None, session=None):
    session = session or Session()
    a, b = parse_position(start, "start"), parse_position(end, "end")
    origin = parse_position(at, "position") if at else None
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    layer = choose_model_layer(session, faces_layer)
    faces = faces_of(drawing, layer)
    eng.AXPoints = faces
    eng.AXData = [a[0], a[1], 0.0, b[0], b[1], 0.0]
    try:
        if session.lance(COMMAND, "computing the section") != 1:
            raise Cancelled("section not drawn; the drawing is unchanged")
        pts = numbers(eng.AXPoints).reshape(-1, 3)
        data = numbers(eng.AXData)
    finally:
        session.lance(RELEASE)
    n = len(pts)
    if n == 0 or data.size != 5 + 2 * n:
        raise HostError(f"the engine returned {n} section points and {data.size} values, which do not match")
    header = data[:5]
    alt, dist = data[5::2], data[6::2]
    s = session.settings.section("insercoupe")
    if origin is None:
        tri = faces.reshape(-1, 3)
        height = float(max(pts[:, 1].max(), 0.0))
        origin = (float(tri[:, 0].min()), float(tri[:, 1].min()) - height - 20 * (s.number("httxt", 1.0) or 1.0))
    make_room(drawing, [s.text("calque")], "the section", keep=handles_on(drawing, [layer]))
    _draw(drawing, origin, pts, alt, dist, header, s)
    saved, _ = save_drawing(drawing, target)
    return SectionResult(n, s.text("calque").strip(), bool(header[0]), bool(header[1]), saved)


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("section", help="draw a terrain cross-section along a line", description=HELP,
                            epilog="example:\n  vexmont section survey.dxf --from 1000,2000 --to 1400,2300 --faces-layer MNT\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--from", dest="start", metavar="X,Y", required=True, help="the start of the section line")
    p.add_argument("--to", dest="end", metavar="X,Y", required=True, help="the end of the section line")
    p.add_argument("--at", metavar="X,Y", help="where the section's lower left corner goes (default: below the model)")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the model-selection dialog)")
    add_dialog_options(p)
    add_output(p, "section")
    return run


def run(args, session):
    r = section(args.drawing, args.start, args.end, at=args.at, faces_layer=args.faces_layer, output=args.output,
                session=session)
    ends = [w for w, off in (("start", r.start_off), ("end", r.end_off)) if off]
    note = f" (the {' and the '.join(ends)} off the model, in red)" if ends else ""
    print(f"{r.saved}: section of {r.points} points on layer {r.layer}{note}")
