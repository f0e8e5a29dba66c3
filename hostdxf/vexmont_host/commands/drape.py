"""vexmont drape: objects of a layer draped onto a model as 3D polylines
(dialog 160, steps 161 to 163)."""

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..bulk import read_drawing, save_drawing
from ..drawing import _layer_test
from ..conversations import Session
from ._model import attribs, faces_of, numbers

DIALOG, START, DRAPE, END = 160, 161, 162, 163
MAX_CHORDS = 100000  # per curve, whatever the deviation asked

HELP = """\
Drapes the objects of a layer onto a terrain model (its 3D faces): points,
lines, 2D and 3D polylines, arcs and circles (cut into chords that stray
from the curve by at most the dialog's deviation). Every vertex takes the
model's altitude and, unless the dialog asks for the vertices only, a
vertex is added wherever the object crosses an edge of the model, so that
the draped polyline follows the ground. The results are drawn as 3D
polylines (points as points) on the dialog's layer; vertices off the model
are left out.
"""


@dataclass
class DrapeResult:
    objects: int
    drawn: int
    partly_off: int
    layer: str
    saved: Path | None = None


def _chords(radius, start, end, deviation):
    """Angles that cut an arc into chords within `deviation` of it."""
    sweep = (end - start) % (2 * math.pi) or 2 * math.pi
    if radius <= deviation:
        n = 4
    else:
        step = 2 * math.acos(1 - deviation / radius)
        n = max(int(math.ceil(sweep / step)), 1)
    n = min(n, MAX_CHORDS)
    return [start + sweep * k / n for k in range(n + 1)]


def _objects(drawing, layer, deviation):
    """(kind, closed, vertices) of every object on the layer, in drawing order."""
    on_layer = _layer_test([layer])
    out = []
    for e in drawing.msp:
        if not on_layer(e.dxf.layer):
            continue
        kind = e.dxftype()
        if kind == "POINT":
            out.append(("point", False, np.array([tuple(e.dxf.location)])))
        elif kind == "LINE":
            out.append(("line", False, np.array([tuple(e.dxf.start), tuple(e.dxf.end)])))
        elif kind in ("LWPOLYLINE", "POLYLINE"):
            line = drawing._as_polyline(e)
            if line is not None and len(line.points):
                pts = line.points
                if line.closed and len(pts) > 1:
                    pts = np.vstack([pts, pts[:1]])
                out.append(("line", line.closed, pts))
        elif kind in ("ARC", "CIRCLE"):
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = (math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)) if kind == "ARC" else (0.0, 2 * math.pi)
            ocs = e.ocs()
            pts = [ocs.to_wcs((c[0] + r * math.cos(a), c[1] + r * math.sin(a), c[2])) for a in _chords(r, a0, a1, deviation)]
            out.append(("line", kind == "CIRCLE", np.array([tuple(p) for p in pts])))
    return out


def drape(path, objects_layer, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("projection cancelled; the drawing is unchanged")
    s = session.settings.section("projection")
    target_layer = s.text("calque").strip()
    deviation = s.number("fleche", 0.0001)
    if not deviation > 0:
        raise HostError("the largest chord deviation of the projection settings (fleche) must be above 0")
    faces = faces_of(drawing, s.text("calque1").strip())
    objects = _objects(drawing, objects_layer, deviation)
    if not objects:
        raise HostError(f"layer {objects_layer} holds no point, line, polyline, arc or circle to drape")
    make_room(drawing, [target_layer], "the draped objects",
              keep=handles_on(drawing, [objects_layer, s.text("calque1")]))
    result = DrapeResult(len(objects), 0, 0, target_layer)
    eng.AXPoints = faces
    eng.AXData = [len(objects)]
    session.lance(START)
    try:
        for kind, closed, pts in objects:
            eng.AXPoints = np.ascontiguousarray(pts, dtype=np.float64).ravel()
            count = session.lance(DRAPE)
            if count < 0:
                result.partly_off += 1
            n = abs(count)
            if n == 0:
                continue
            draped = numbers(eng.AXPoints).reshape(-1, 3)[:n]
            a = attribs(drawing, target_layer)
            if kind == "point":
                drawing.msp.add_point(tuple(draped[0]), dxfattribs=a)
            else:
                # A closed object comes back without its repeated first vertex.
                drawing.msp.add_polyline3d([tuple(p) for p in draped], close=closed and count > 0, dxfattribs=a)
            result.drawn += 1
    finally:
        session.lance(END)
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("drape", help="drape the objects of a layer onto a model", description=HELP,
                            epilog="example:\n  vexmont drape survey.dxf --layer ROADS --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing with the model's 3D faces and the objects")
    p.add_argument("--layer", metavar="LAYER", required=True, help="the layer of the objects to drape")
    add_dialog_options(p)
    add_output(p, "draped objects")
    return run


def run(args, session):
    r = drape(args.drawing, args.layer, output=args.output, session=session)
    off = f", {r.partly_off} partly off the model" if r.partly_off else ""
    print(f"{r.saved}: {r.drawn} of {r.objects} objects draped onto layer {r.layer}{off}")
