"""vexmont slope-labels: writes the model's slope at positions you give
(dialog 210, steps 211 to 213)."""

import math
from dataclasses import dataclass, field
from pathlib import Path

from ..existing import check_room, handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import Session, _flat
from ..bulk import read_drawing, save_drawing
from . import _display as d

DIALOG, LOAD, QUERY, RELEASE = 210, 211, 212, 213
OUTSIDE = 1e308

HELP = """\
Writes slope labels on a terrain model (the 3D faces made by "vexmont
triangulate"): at each position given with --at, the slope of the face
there, in percent, after a prefix, with an arrow pointing down the slope;
the text runs along the slope, turned so that it reads from left to right.

The slope-labelling dialog sets the layer of the model's faces (or name
it with --faces-layer), the text's height, prefix, decimals, layer and
colour. A position outside the model gets no label and is reported.
"""

EPILOG = """\
examples:
  vexmont slope-labels survey.dxf --at 1000250,2000310 --at 1000400,2000150
  vexmont slope-labels survey.dxf --batch --faces-layer MNT --at=-20.5,14
"""


@dataclass
class LabelResult:
    layer: str
    faces_layer: str
    labels: list = field(default_factory=list)  # (x, y, z, slope ratio, angrad)
    outside: list = field(default_factory=list)
    saved: Path | None = None
    backup: Path | None = None


def slope_labels(path, positions, *, faces_layer=None, output=None, session=None):
    """Labels the slope at each (x, y) of `positions`."""
    if not positions:
        raise HostError("give at least one position to label with --at X,Y")
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("slope labels cancelled; the drawing is unchanged")
    s = session.settings.section("cotapentes")
    layer = s.text("calque").strip()
    if not layer:
        raise HostError("the slope-label settings name no layer (section cotapentes, calque)")
    if faces_layer is None:
        faces_layer = s.text("calqueMNT").strip()
        if not faces_layer:
            raise HostError("the slope-label settings name no layer for the model (calqueMNT): use --faces-layer")
    triangles = [t for f in drawing.faces([faces_layer]) for t in f.triangles()]
    if not triangles:
        raise HostError(f"layer {faces_layer} holds no 3D face: build the model first (vexmont triangulate)")
    height = s.number("httxt", 1.0)
    if not height > 0:
        raise HostError(f"the text height is {height:g}: it must be above 0 (section cotapentes, httxt)")
    prefix = s.text("prefix")
    decimals = min(max(s.integer("decimals", 1), 0), 8)
    colour = d.dxf_colour(s.integer("couleur", 0))
    result = LabelResult(layer, faces_layer)
    check_room(drawing, [layer], "the slope labels", keep=handles_on(drawing, [faces_layer]))
    eng.AXPoints = _flat(triangles)
    session.lance(LOAD)
    try:
        for x, y in positions:
            eng.AXPoints = [float(x), float(y)]
            session.lance(QUERY)
            z, slope, angrad = d.doubles(eng.AXData, 3, "the slope query's answer")
            if z >= OUTSIDE:
                result.outside.append((x, y))
                session.report(f"{x:.10g},{y:.10g} is outside the model: no label there")
                continue
            result.labels.append((x, y, z, slope, angrad))
    finally:
        session.lance(RELEASE)
    make_room(drawing, [layer], "the slope labels", keep=handles_on(drawing, [faces_layer]))
    drawing.ensure_layer(layer)
    block = d.ensure_arrow_block(drawing.doc)
    msp = drawing.msp
    for x, y, z, slope, angrad in result.labels:
        downhill = d.downhill_degrees(angrad)
        msp.add_blockref(block, (x, y, z), dxfattribs={
            "layer": layer, "color": colour, "rotation": downhill - 90.0,
            "xscale": 2 * height, "yscale": 2 * height, "zscale": 2 * height,
        })
        # The text along the slope, never upside down, beside the arrow.
        angle = downhill % 360.0
        if 90.0 < angle <= 270.0:
            angle -= 180.0
        a = math.radians(angle)
        offset = 0.6 * height
        at = (x - offset * math.sin(a), y + offset * math.cos(a), z)
        text = msp.add_text(f"{prefix}{slope * 100:.{decimals}f} %", dxfattribs={
            "layer": layer, "color": colour, "height": height, "rotation": angle, "style": d.text_style(drawing.doc),
        })
        text.set_placement(at, align=_bottom_centre())
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def _bottom_centre():
    from ezdxf.enums import TextEntityAlignment

    return TextEntityAlignment.BOTTOM_CENTER


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "slope-labels", help="write the model's slope at given positions",
        description=HELP, epilog=EPILOG, formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--at", metavar="X,Y", action="append", default=[], required=True,
                   help="a position to label (repeat for each; write --at=X,Y when X is negative)")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the dialog's)")
    add_dialog_options(p)
    add_output(p, "labels")
    return run


def run(args, session, choose_ui):
    positions = [d.parse_position(t) for t in args.at]
    choose_ui(args)
    r = slope_labels(args.drawing, positions, faces_layer=args.faces_layer, output=args.output, session=session)
    shown = ", ".join(f"{s * 100:.1f} % at {x:.10g},{y:.10g}" for x, y, _, s, _ in r.labels) or "none"
    print(f"{r.saved}: {len(r.labels)} slope labels on layer {r.layer} ({shown})")
