"""vexmont identify: the model's altitude, slope and slope direction at
positions (dialog 220, steps 221 to 223), with a labelled point for each
when the settings ask."""

import math
from dataclasses import dataclass
from pathlib import Path

from ..existing import check_room, handles_on, make_room
from .. import Cancelled
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import add_positions_option, attribs, faces_of, numbers, parse_positions

DIALOG, LOAD, QUERY, RELEASE = 220, 221, 222, 223
NOT_FOUND = 1e308

HELP = """\
Tells, for each position given with --at, the terrain model's altitude
there, the slope of the triangle under it (in percent) and the direction
in which it falls (in degrees, counter-clockwise from east). When the
dialog asks to create points, a point and a label with its altitude are
drawn at each position on the model.
"""


@dataclass
class Identified:
    x: float
    y: float
    z: float | None  # None off the model
    slope: float | None = None  # percent
    direction: float | None = None  # degrees, where the ground falls


def identify(path, positions, *, output=None, session=None):
    session = session or Session()
    picks = parse_positions(positions, "position")
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("identification cancelled; the drawing is unchanged")
    s = session.settings.section("idpoint")
    if s.flag("crepoints"):
        check_room(drawing, [s.text("calquepoints")], "the identified points",
                   keep=handles_on(drawing, [s.text("calqueMNT")]))
    eng.AXPoints = faces_of(drawing, s.text("calqueMNT").strip())
    found = []
    try:
        session.lance(LOAD)
        for x, y in picks:
            eng.AXPoints = [x, y]
            session.lance(QUERY)
            z, pente, angrad = numbers(eng.AXData)[:3]
            if z >= NOT_FOUND:
                found.append(Identified(x, y, None))
                continue
            # AngRad runs along the level lines; the ground falls a quarter
            # turn from it.
            fall = math.degrees(angrad + math.pi / 2) % 360.0 if pente > 0 else 0.0
            found.append(Identified(x, y, float(z), 100.0 * float(pente), fall))
    finally:
        session.lance(RELEASE)
    saved = None
    if s.flag("crepoints"):
        layer = s.text("calquepoints").strip()
        height = s.number("httxt", 1.0)
        decimals = min(max(s.integer("nbdec", 0), 0), 6)
        make_room(drawing, [layer], "the identified points", keep=handles_on(drawing, [s.text("calqueMNT")]))
        for p in found:
            if p.z is None:
                continue
            drawing.msp.add_point((p.x, p.y, p.z), dxfattribs=attribs(drawing, layer))
            label = drawing.msp.add_text(f"{p.z:.{decimals}f}", height=height, dxfattribs=attribs(drawing, layer))
            label.set_placement((p.x + height * 0.5, p.y + height * 0.5, p.z))
        saved, _ = save_drawing(drawing, target)
    return found, saved


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("identify", help="altitude, slope and direction of the model at positions",
                            description=HELP,
                            epilog="example:\n  vexmont identify survey.dxf --at 1000250,2000310 --at=-5.5,12\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_positions_option(p, "a position to identify")
    add_dialog_options(p)
    add_output(p, "labelled points")
    return run


def run(args, session):
    found, saved = identify(args.drawing, args.at, output=args.output, session=session)
    for p in found:
        if p.z is None:
            print(f"{p.x:.3f},{p.y:.3f}: off the model")
        else:
            print(f"{p.x:.3f},{p.y:.3f}: altitude {p.z:.3f}, slope {p.slope:.2f} %, falling towards {p.direction:.1f} deg")
    if saved:
        print(f"{saved}: labelled points drawn")
