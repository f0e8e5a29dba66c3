"""vexmont flood: the water lines where the model meets the level of the
ground at a picked point plus a height (dialog 250, steps 251 to 254), and
the area of the water around the point."""

import math
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from ..existing import check_room, handles_on, make_room
from .. import Cancelled, HostError
from ..bulk import read_drawing, save_drawing
from ..conversations import Session
from ._model import attribs, faces_of, numbers, parse_position

DIALOG, LOAD, COMPUTE, NEXT, RELEASE = 250, 251, 252, 253, 254

HELP = """\
Floods the terrain model (its 3D faces) to the ground altitude at the
position --at plus --height, and draws the water lines (3D polylines at
the water level) wherever the model crosses that level, on the layer the
dialog names. Prints the level and, when closed water lines surround the
position, the area of the water there (its islands left out).
"""


@dataclass
class FloodResult:
    level: float | None = None  # None off the model
    lines: list = field(default_factory=list)
    area: float | None = None  # None when no closed line surrounds the point
    saved: Path | None = None


def _closed(line):
    return len(line) >= 4 and math.dist(line[0][:2], line[-1][:2]) <= 1e-6


def _area(ring):
    a = np.asarray(ring)[:, :2]
    x, y = a[:, 0], a[:, 1]
    return 0.5 * abs(float(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1))))


def _inside(ring, x, y):
    a = np.asarray(ring)[:, :2]
    x0, y0 = a[:, 0], a[:, 1]
    x1, y1 = np.roll(x0, -1), np.roll(y0, -1)
    crosses = (y0 > y) != (y1 > y)
    with np.errstate(divide="ignore", invalid="ignore"):
        xs = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
    return bool(np.count_nonzero(crosses & (x < xs)) % 2)


def water_area(lines, x, y):
    """The area of the water region holding (x, y): the smallest closed line
    around it, less the islands directly inside that line. None when no
    closed line surrounds the point (the water runs off the model's edge)."""
    rings = [l for l in lines if _closed(l)]
    around = [r for r in rings if _inside(r, x, y)]
    if not around:
        return None
    outer = min(around, key=_area)
    inner = [r for r in rings if r is not outer and not _inside(r, x, y) and _inside(outer, r[0][0], r[0][1])]
    islands = [r for r in inner if not any(o is not r and _inside(o, r[0][0], r[0][1]) for o in inner)]
    return _area(outer) - sum(_area(r) for r in islands)


def flood(path, position, height, *, output=None, session=None):
    session = session or Session()
    x, y = parse_position(position)
    try:
        h = float(height)
    except (TypeError, ValueError):
        h = math.nan
    if not math.isfinite(h):
        raise HostError(f"{height!r} is not a water height: give a number of drawing units")
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("flooding cancelled; the drawing is unchanged")
    s = session.settings.section("inonde")
    layer = s.text("calquelig").strip()
    check_room(drawing, [layer], "the water lines", empties=s.flag("effcalqlig"),
               keep=handles_on(drawing, [s.text("calque1")]))
    eng.AXPoints = faces_of(drawing, s.text("calque1").strip())
    result = FloodResult()
    try:
        session.lance(LOAD)
        data = list(numbers(eng.AXData))
        data[0] = h
        eng.AXData = data
        eng.AXPoints = [x, y]
        count = session.lance(COMPUTE)
        for _ in range(count):
            session.lance(NEXT)
            result.lines.append(numbers(eng.AXPoints).reshape(-1, 3).tolist())
    finally:
        session.lance(RELEASE)
    if result.lines:
        result.level = result.lines[0][0][2]
    elif count == 0:
        # No line: tell an off-model pick from a level above or under the model.
        faces = numbers(faces_of(drawing, s.text("calque1").strip())).reshape(-1, 3, 3)
        result.level = None if not _on_model(faces, x, y) else math.nan
    if not result.lines:
        return result
    result.area = water_area(result.lines, x, y)
    make_room(drawing, [layer], "the water lines", empties=s.flag("effcalqlig"),
              keep=handles_on(drawing, [s.text("calque1")]))
    drawing.ensure_layer(layer)
    for line in result.lines:
        drawing.msp.add_polyline3d([tuple(p) for p in line], close=False, dxfattribs=attribs(drawing, layer))
    result.saved, _ = save_drawing(drawing, target)
    return result


def _on_model(faces, x, y):
    a, b, c = faces[:, 0, :2], faces[:, 1, :2], faces[:, 2, :2]

    def side(p, q):
        return (q[:, 0] - p[:, 0]) * (y - p[:, 1]) - (q[:, 1] - p[:, 1]) * (x - p[:, 0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    inside = ((s1 >= 0) & (s2 >= 0) & (s3 >= 0)) | ((s1 <= 0) & (s2 <= 0) & (s3 <= 0))
    return bool(inside.any())


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("flood", help="water lines of a level above a picked point", description=HELP,
                            epilog="example:\n  vexmont flood survey.dxf --at 1000250,2000310 --height 2.5\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--at", metavar="X,Y", required=True, help="the picked point (write --at=X,Y when X is negative)")
    p.add_argument("--height", metavar="H", required=True,
                   help="the water height above the ground at the point, in drawing units")
    add_dialog_options(p)
    add_output(p, "water lines")
    return run


def run(args, session):
    r = flood(args.drawing, args.at, args.height, output=args.output, session=session)
    if r.level is None:
        raise HostError(f"{args.at} is off the model; nothing was drawn")
    if not r.lines:
        print("the level lies above or under the whole model: no water line; the drawing is unchanged")
        return
    where = "no closed water line around the point (the water reaches the model's edge)" if r.area is None \
        else f"water area around the point {r.area:.3f}"
    print(f"water level {r.level:.3f}: {len(r.lines)} water line{'s' if len(r.lines) != 1 else ''}; {where}; "
          f"saved {r.saved}")
