"""vexmont to3d: draws 3D polylines from the 2D polylines of a drawing, with
the settings of dialog 60 (the layer that receives them, the largest sagitta
of the chords that replace arcs). The engine computes nothing for it."""

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..bulk import read_drawing, save_drawing
from ..drawing import split_layer_list

DIALOG = 60
# An arc is never cut into more chords than this, whatever the sagitta.
MAX_CHORDS_PER_ARC = 10_000

HELP = """\
Draws a 3D polyline for each 2D polyline (LWPOLYLINE or 2D POLYLINE) of the
drawing, on the layer the dialog names. Arcs are cut into chords short
enough that no chord strays from its arc by more than the dialog's sagitta
("flèche"). Each vertex takes the altitude of the terrain model under it
when --faces-layer names the layer of the model's 3D faces (a vertex off the
model keeps the polyline's elevation), else the polyline's own elevation.
The 2D polylines stay as they are.
"""

EPILOG = """\
examples:
  vexmont to3d survey.dxf --layer PLAN
  vexmont to3d survey.dxf --batch --layer PLAN --faces-layer MNT
"""


@dataclass
class To3dResult:
    polylines: int
    vertices: int
    layer: str
    off_model: int = 0
    saved: Path | None = None
    backup: Path | None = None


def arc_points(p1, p2, bulge, sagitta):
    """The points after p1 up to p2 (both (x, y)) along the arc of `bulge`
    (tan of a quarter of the included angle, positive counter-clockwise),
    cut into chords that stray from the arc by at most `sagitta`."""
    x1, y1 = p1
    x2, y2 = p2
    c = math.hypot(x2 - x1, y2 - y1)
    if bulge == 0 or c == 0 or not math.isfinite(bulge):
        return [(x2, y2)]
    theta = 4.0 * math.atan(abs(bulge))
    radius = c / (2.0 * math.sin(theta / 2.0))
    if sagitta >= radius:
        step = math.pi
    else:
        step = 2.0 * math.acos(1.0 - sagitta / radius)
    chords = min(MAX_CHORDS_PER_ARC, max(1, math.ceil(theta / step - 1e-12)))
    ux, uy = (x2 - x1) / c, (y2 - y1) / c
    side = 1.0 if bulge > 0 else -1.0
    offset = side * radius * math.cos(theta / 2.0)
    cx = (x1 + x2) / 2.0 - uy * offset
    cy = (y1 + y2) / 2.0 + ux * offset
    start = math.atan2(y1 - cy, x1 - cx)
    sweep = side * theta
    out = [
        (cx + radius * math.cos(start + sweep * k / chords), cy + radius * math.sin(start + sweep * k / chords))
        for k in range(1, chords)
    ]
    out.append((x2, y2))  # the end vertex exactly, not as computed on the arc
    return out


def flat_outline(vertices, closed, sagitta):
    """The plan vertices of a 2D polyline [(x, y, bulge)], its arcs cut into
    chords; a closed polyline's closing segment is included, its first
    vertex not repeated."""
    if not vertices:
        return []
    out = [(vertices[0][0], vertices[0][1])]
    count = len(vertices) if closed else len(vertices) - 1
    for i in range(count):
        a = vertices[i]
        b = vertices[(i + 1) % len(vertices)]
        out += arc_points((a[0], a[1]), (b[0], b[1]), a[2], sagitta)
    if closed and len(out) > 1:
        out.pop()  # back onto the first vertex
    return out


class ModelAltitudes:
    """The altitude of a terrain model (triangles (n, 3, 3)) under plan
    positions: the plane of the first triangle, in model order, that holds
    the position; None off the model."""

    def __init__(self, triangles):
        self.t = np.asarray(triangles, dtype=np.float64).reshape(-1, 3, 3)
        lo = self.t[:, :, :2].min(axis=1)
        hi = self.t[:, :, :2].max(axis=1)
        self.cell = float(np.median(np.max(hi - lo, axis=1))) if len(self.t) else 1.0
        self.cell = self.cell if self.cell > 0 else 1.0
        self.cells = {}
        for i, (a, b) in enumerate(zip(np.floor(lo / self.cell).astype(np.int64), np.floor(hi / self.cell).astype(np.int64))):
            for cx in range(a[0], b[0] + 1):
                for cy in range(a[1], b[1] + 1):
                    self.cells.setdefault((cx, cy), []).append(i)

    def at(self, x, y):
        key = (math.floor(x / self.cell), math.floor(y / self.cell))
        for i in self.cells.get(key, ()):
            (x1, y1, z1), (x2, y2, z2), (x3, y3, z3) = self.t[i]
            d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
            if d == 0:
                continue
            l1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / d
            l2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / d
            l3 = 1.0 - l1 - l2
            if min(l1, l2, l3) >= -1e-9:
                return float(l1 * z1 + l2 * z2 + l3 * z3)
        return None


def _sources(drawing, layers):
    """The 2D polylines: (entity, [(x, y, bulge)] in its plane, closed, ocs, elevation)."""
    wanted = None if layers is None else {n.casefold() for n in layers}
    found = []
    for e in drawing.msp:
        if wanted is not None and e.dxf.layer.casefold() not in wanted:
            continue
        if e.dxftype() == "LWPOLYLINE":
            vertices = [(float(x), float(y), float(b)) for x, y, b in e.get_points("xyb")]
            found.append((e, vertices, e.closed, e.ocs(), float(e.dxf.elevation)))
        elif e.dxftype() == "POLYLINE" and e.is_2d_polyline:
            vertices = [
                (float(v.dxf.location[0]), float(v.dxf.location[1]), float(v.dxf.bulge))
                for v in e.vertices
                if not v.dxf.flags & 16  # frame vertices of a spline fit only guide the curve
            ]
            found.append((e, vertices, e.is_closed, e.ocs(), float(e.dxf.elevation[2])))
    return found


def to3d(path, *, layer=None, faces_layer=None, output=None, session):
    layers = None
    if layer is not None:
        layers = split_layer_list(layer)
        if not layers:
            raise HostError("--layer names no layer")
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    sources = [s for s in _sources(drawing, layers) if s[1]]
    if not sources:
        where = f"layer {layer}" if layer else "the drawing"
        raise HostError(f"{drawing.path}: {where} holds no 2D polyline to turn into a 3D polyline")
    model = None
    if faces_layer:
        triangles = [t for f in drawing.faces([faces_layer]) for t in f.triangles()]
        if not triangles:
            raise HostError(f"layer {faces_layer} holds no 3D face: build the model first (vexmont triangulate)")
        model = ModelAltitudes(np.array(triangles))
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("3D polyline creation cancelled; the drawing is unchanged")
    s = session.settings.section("pol2d3d")
    target_layer = s.text("calque").strip()
    if not target_layer:
        raise HostError("the 2D to 3D settings name no layer for the 3D polylines (calque)")
    sagitta = s.number("fleche", 0.0001)
    if not (sagitta > 0 and math.isfinite(sagitta)):
        raise HostError(f"the 2D to 3D settings hold no usable sagitta (fleche = {s.text('fleche')!r})")
    # The 2D polylines are read, not edited: they stay even on their own layer.
    make_room(drawing, [target_layer], "the 3D polylines",
              keep={e.dxf.handle for e, *_ in sources} | handles_on(drawing, [faces_layer or ""]))
    result = To3dResult(len(sources), 0, target_layer)
    for entity, vertices, closed, ocs, elevation in sources:
        plan = flat_outline(vertices, closed, sagitta)
        points = []
        for x, y in plan:
            wx, wy, wz = ocs.to_wcs((x, y, elevation))
            if model is not None:
                z = model.at(wx, wy)
                if z is None:
                    result.off_model += 1
                else:
                    wz = z
            points.append((float(wx), float(wy), float(wz)))
        drawing.add_polyline(np.array(points), target_layer, kind="3d", closed=closed)
        result.vertices += len(points)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "to3d", help="draw 3D polylines from 2D polylines", description=HELP, epilog=EPILOG, formatter_class=formatter
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the 2D polylines")
    p.add_argument("--layer", metavar="L1,L2", help="only the 2D polylines of these layers (comma-separated)")
    p.add_argument(
        "--faces-layer", metavar="LAYER", help="the layer of the terrain model's 3D faces, for the vertices' altitudes"
    )
    add_dialog_options(p)
    add_output(p, "3D polylines")
    return p


def run(args, session, say):
    r = to3d(args.drawing, layer=args.layer, faces_layer=args.faces_layer, output=args.output, session=session)
    note = f"; {r.off_model} vertices off the model keep their elevation" if r.off_model else ""
    print(f"{r.saved}: {r.polylines} 3D polylines ({r.vertices} vertices) on layer {r.layer}{note}")
