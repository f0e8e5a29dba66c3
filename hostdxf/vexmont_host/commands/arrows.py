"""vexmont arrows: an arrow on every face of a terrain model, pointing down
its slope and coloured by slope class (dialog 200, step 201)."""

import math
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
from ezdxf.math import OCS, Vec3

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import Session
from .. import progress
from ..bulk import read_drawing, save_drawing
from . import _display as d

DIALOG, NEXT_CLASS = 200, 201

HELP = """\
Places an arrow on every face of a terrain model (the 3D faces made by
"vexmont triangulate"), at the face's centre, pointing down its slope, in
the colour of its slope class.

First the model-selection dialog asks for the layer of the model's faces
(skip it with --faces-layer). Then the slope-arrow dialog shows the
model's flattest and steepest slopes and proposes ten slope classes: ten
equal ranges ("Libre", whose bounds you can edit), equal ranges up to the
slope that leaves a share of the steepest faces for the tenth class ("Par
intervalles"), or classes holding as many faces each ("Quantile"). It
also sets the colour model, the arrows' scale, whether they lie on the
faces, the layer (emptied first if you ask) and a legend.

Arrows are inserts of the block VX_FLECHE (one drawing unit long, scaled
by the dialog's factor).
"""

EPILOG = """\
examples:
  vexmont arrows survey.dxf --faces-layer MNT
  vexmont arrows survey.dxf --batch -o arrows.dxf
"""


@dataclass
class ArrowResult:
    layer: str
    faces_layer: str
    model: str
    classes: list = field(default_factory=list)  # (number, start %, end %, colour, arrows)
    saved: Path | None = None
    backup: Path | None = None

    @property
    def arrows(self):
        return sum(c[4] for c in self.classes)


def _insert(msp, block, centre, angrad, normal, scale, layer, colour, align):
    downhill = d.downhill_degrees(angrad)
    attribs = {"layer": layer, "color": colour, "xscale": scale, "yscale": scale, "zscale": scale}
    n = Vec3(normal)
    if align and n.magnitude > 0 and abs(n.z) > 1e-12:
        # On the face: the block's plane is the face's, and the arrow keeps
        # the downhill direction seen in plan.
        if n.z < 0:
            n = -n
        ocs = OCS(n)
        a = math.radians(downhill)
        dx, dy = math.cos(a), math.sin(a)
        # The downhill vector in the face's plane.
        along = Vec3(dx, dy, -(n.x * dx + n.y * dy) / n.z).normalize()
        local = ocs.from_wcs(along)
        attribs["extrusion"] = n
        attribs["rotation"] = math.degrees(math.atan2(local.y, local.x)) - 90.0
        attribs["insert"] = ocs.from_wcs(Vec3(centre))
        return msp.add_blockref(block, attribs["insert"], dxfattribs=attribs)
    attribs["rotation"] = downhill - 90.0
    return msp.add_blockref(block, tuple(centre), dxfattribs=attribs)


def arrows(path, *, faces_layer=None, output=None, session=None):
    """Places the slope arrows of the model held by a layer of 3D faces."""
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    triangles, faces_layer = d.model_triangles(session, drawing, faces_layer)
    d.send_model(session, triangles)
    if session.lance(DIALOG) != 1:
        raise Cancelled("slope arrows cancelled (or every face has the same slope); the drawing is unchanged")
    starts = d.doubles(eng.AXPoints, 10, "the class starts")
    ends = d.doubles(eng.AXData, 10, "the class ends")
    s = session.settings.section("fpentes")
    layer = s.text("calque").strip()
    if not layer:
        raise HostError("the slope-arrow settings name no layer (section fpentes, calque)")
    model = d.colour_model(session.settings, "fpentes", s.text("modele"))
    scale = s.number("echfleche", 1.0)
    if not scale > 0:
        raise HostError(f"the arrows' scale is {scale:g}: it must be above 0 (section fpentes, echfleche)")
    align = s.flag("alignSurFace")
    decimals = s.integer("decleg", 0)
    result = ArrowResult(layer, faces_layer, model.name)
    make_room(drawing, [layer], "the slope arrows", empties=s.flag("effcalq"), keep=handles_on(drawing, [faces_layer]))
    drawing.ensure_layer(layer)
    block = d.ensure_arrow_block(drawing.doc)
    legend = []
    for k in progress.each(range(10), "drawing the arrows", unit=" classes"):
        count = session.lance(NEXT_CLASS)
        active, index = model.colours[k]
        if not active:
            continue
        colour = d.dxf_colour(index)
        legend.append((colour, d.class_text(starts[k], ends[k], decimals, " %")))
        if count > 0:
            centres = d.doubles(eng.AXPoints, 3 * count, f"class {k + 1}'s positions").reshape(count, 3)
            values = d.doubles(eng.AXData, 2 * count, f"class {k + 1}'s slopes").reshape(count, 2)
            normals = d.doubles(eng.AXLignes, 3 * count, f"class {k + 1}'s normals").reshape(count, 3)
            for centre, (_, angrad), normal in zip(centres, values, normals):
                _insert(drawing.msp, block, centre, angrad, normal, scale, layer, colour, align)
        result.classes.append((k + 1, float(starts[k]), float(ends[k]), index, max(count, 0)))
    d.keep_legend(drawing.doc, layer, "Pentes", legend)
    if s.flag("insleg") and legend:
        xmin, ymin, xmax, ymax = d.model_extent(triangles)
        height = max(xmax - xmin, ymax - ymin) / 40
        d.draw_legend(drawing, layer, "Pentes", legend, (xmax + 2 * height, ymax), height)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "arrows", help="draw a slope arrow on every face of a terrain model",
        description=HELP, epilog=EPILOG, formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the model-selection dialog)")
    add_dialog_options(p)
    add_output(p, "arrows")
    return run


def run(args, session, choose_ui):
    choose_ui(args)
    r = arrows(args.drawing, faces_layer=args.faces_layer, output=args.output, session=session)
    shown = ", ".join(f"{n}: {a + 0.0:.1f} to {b + 0.0:.1f} % ({c})" for n, a, b, _, c in r.classes) or "no active class"
    print(f"{r.saved}: {r.arrows} arrows on layer {r.layer} with model {r.model!r} ({shown})")
