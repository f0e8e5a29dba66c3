"""vexmont verify: checks of the survey before a model is built (dialog 70,
steps 71 to 75): superposed points, points and polyline vertices in an
altitude range, overlapping and crossing 3D polylines."""

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from ..existing import make_room
from .. import Cancelled, HostError
from ..conversations import Session, _flat
from ..bulk import read_drawing, save_drawing
from ._survey_checks import mark, survey_points
from ._model import numbers

DIALOG, SUPERPOSED, START, ADD, CHECK, RELEASE = 70, 71, 72, 73, 74, 75
MARK_LAYER = "VERIFICATION"

HELP = f"""\
Checks the survey drawing as the dialog asks: superposed points (closer
than the search distance; the lowest or the highest of each group stays),
points and 3D polyline vertices whose altitude lies in a range, overlapping
3D polyline segments and crossings between 3D polylines. What is found is
marked with the block MARQUE on layer {MARK_LAYER} (the dialog gives its size),
and the superposed points can be moved to another layer.
"""


@dataclass
class VerifyResult:
    superposed: int = 0
    points_in_range: int = 0
    overlaps: int = 0
    crossings: int = 0
    vertices_in_range: int = 0
    marked: int = 0
    moved: int = 0
    layer: str = ""
    found: dict = field(default_factory=dict)
    saved: Path | None = None


def verify(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("verification cancelled; the drawing is unchanged")
    s = session.settings.section("verifdessin")
    size = s.number("taillemark", 1.0)
    if not size > 0:
        raise HostError("the size of the MARQUE block (taillemark) must be above 0")
    r = VerifyResult(layer=s.text("calque").strip())
    marks = []
    entities, xyz = survey_points(drawing, s)
    found_points = []
    if s.flag("checkpdoub") and len(xyz):
        order = np.argsort(xyz[:, 0], kind="stable")
        eng.AXPoints = _flat(xyz[order])
        session.lance(SUPERPOSED)
        flags = numbers(eng.AXPoints)
        if flags.size != len(order):
            raise HostError(f"the engine returned {flags.size} point flags for {len(order)} points")
        superposed = sorted(int(order[i]) for i in np.nonzero(flags == 0)[0])
        r.superposed = len(superposed)
        found_points = superposed
        if s.flag("changerlay") and superposed:
            drawing.ensure_layer(r.layer)
            for i in superposed:
                entities[i].dxf.layer = r.layer
            r.moved = len(superposed)
        if s.flag("markpoint"):
            marks += [tuple(xyz[i]) for i in superposed]
    if s.flag("checkzp") and len(xyz):
        lo, hi = s.number("minipt"), s.number("maxipt")
        inside = np.nonzero((xyz[:, 2] >= lo) & (xyz[:, 2] <= hi))[0]
        r.points_in_range = len(inside)
        if s.flag("markpoint"):
            marks += [tuple(xyz[i]) for i in inside]
    lines = drawing.polylines(kinds=("3d",))
    if s.flag("checkinterpol") and lines:
        session.lance(START)
        try:
            for line in lines:
                eng.AXPoints = _flat(line.points)
                eng.AXData = [-1.0 if line.closed else 0.0]
                session.lance(ADD)
            session.lance(CHECK)
            overlaps = numbers(eng.AXData).reshape(-1, 3)
            crossings = numbers(eng.AXPoints).reshape(-1, 3)
        finally:
            session.lance(RELEASE)
        r.overlaps, r.crossings = len(overlaps), len(crossings)
        if s.flag("markint"):
            marks += [tuple(p) for p in crossings] + [tuple(p) for p in overlaps]
    if s.flag("checkzpol"):
        lo, hi = s.number("minipol"), s.number("maxipol")
        vertices = [tuple(p) for line in lines for p in line.points if lo <= p[2] <= hi]
        r.vertices_in_range = len(vertices)
        marks += vertices
    if marks:
        # The survey points it checks (moved or not) are its input.
        make_room(drawing, [MARK_LAYER], "the marks", keep={e.dxf.handle for e in entities})
    r.marked = mark(drawing, marks, MARK_LAYER, size) if marks else 0
    r.found = {"superposed": found_points}
    if r.marked or r.moved:
        r.saved, _ = save_drawing(drawing, target)
    return r


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("verify", help="check the survey drawing before building a model", description=HELP,
                            epilog="example:\n  vexmont verify survey.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the survey")
    add_dialog_options(p)
    add_output(p, "marks")
    return run


def run(args, session):
    r = verify(args.drawing, output=args.output, session=session)
    print(f"superposed points: {r.superposed}" + (f" (moved to layer {r.layer})" if r.moved else ""))
    print(f"points in the altitude range: {r.points_in_range}")
    print(f"overlapping 3D polyline segments: {r.overlaps}")
    print(f"crossings between 3D polylines: {r.crossings}")
    print(f"polyline vertices in the altitude range: {r.vertices_in_range}")
    print(f"{r.marked} mark{'s' if r.marked != 1 else ''} on layer {MARK_LAYER}" +
          (f"; saved {r.saved}" if r.saved else "; the drawing is unchanged"))
