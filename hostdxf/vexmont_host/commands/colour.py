"""vexmont colour: paints a terrain model in ten classes of altitude or of
slope (dialogs 190 and 191, steps 192 to 194)."""

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import Session
from .. import progress
from ..bulk import read_drawing, save_drawing
from . import _display as d

ALTITUDE_DIALOG, SLOPE_DIALOG = 190, 191
NEXT_ALTITUDE_CLASS, NEXT_SLOPE_CLASS, RELEASE = 192, 193, 194

HELP = """\
Paints a terrain model (the 3D faces made by "vexmont triangulate") in ten
colour classes: by altitude, the model is cut along the horizontal planes
that bound the classes and each class receives the pieces between its two
altitudes; by slope, every face goes whole into the class whose slope
range (in percent) holds it.

First the model-selection dialog asks for the layer of the model's faces
(skip it with --faces-layer). Then the colouring dialog proposes ten equal
classes between the model's rounded extremes; it lets you pick a colour
model (ten colours, each of which can be switched off), edit the class
bounds, and choose the layer, 3D faces or 2D solids, grouping by colour,
whether the layer is emptied first, and a legend. The pieces of each
active class are drawn in the class's colour on the chosen layer;
"vexmont render" shows them with a legend of the classes and their bounds.
"""

EPILOG = """\
examples:
  vexmont colour survey.dxf --by altitude --faces-layer MNT
  vexmont colour survey.dxf --by slope --batch
"""


@dataclass
class ColourResult:
    by: str
    layer: str
    faces_layer: str
    model: str
    classes: list = field(default_factory=list)  # (number, start, end, colour, pieces)
    saved: Path | None = None
    backup: Path | None = None

    @property
    def pieces(self):
        return sum(c[4] for c in self.classes)


def colour(path, *, by="altitude", faces_layer=None, output=None, session=None):
    """Paints the model held by a layer of 3D faces in the classes the
    colouring dialog confirms."""
    if by not in ("altitude", "slope"):
        raise HostError(f"{by!r}: colour --by altitude or --by slope")
    slope = by == "slope"
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    triangles, faces_layer = d.model_triangles(session, drawing, faces_layer)
    d.send_model(session, triangles)
    if session.lance(SLOPE_DIALOG if slope else ALTITUDE_DIALOG) != 1:
        raise Cancelled("colouring cancelled; the drawing is unchanged")
    # The dialog left the working state: step 194 frees it whatever happens.
    try:
        starts = d.doubles(eng.AXPoints, 10, "the class starts")
        ends = d.doubles(eng.AXData, 10, "the class ends")
        name = "coloration2" if slope else "coloration"
        s = session.settings.section(name)
        layer = s.text("calque").strip()
        if not layer:
            raise HostError(f"the colouring settings name no layer (section {name}, calque)")
        model = d.colour_model(session.settings, name, s.text("modele"))
        solids = s.flag("solide")
        result = ColourResult(by, layer, faces_layer, model.name)
        make_room(drawing, [layer], "the coloured faces", empties=s.flag("effcalqcol"),
                  keep=handles_on(drawing, [faces_layer]))
        step = NEXT_SLOPE_CLASS if slope else NEXT_ALTITUDE_CLASS
        decimals = s.integer("decleg", 0)
        unit = " %" if slope else ""
        legend = []
        for k in progress.each(range(10), "colouring the classes", unit=" classes"):
            count = session.lance(step)
            active, index = model.colours[k]
            if not active:
                continue
            colour_dxf = d.dxf_colour(index)
            legend.append((colour_dxf, d.class_text(starts[k], ends[k], decimals, unit)))
            drawn = []
            if count > 0:
                pieces = d.doubles(eng.AXPoints, 9 * count, f"class {k + 1}").reshape(count, 3, 3)
                for tri in pieces:
                    if solids:
                        drawn.append(drawing.msp.add_solid(
                            [tuple(tri[0][:2]), tuple(tri[1][:2]), tuple(tri[2][:2]), tuple(tri[2][:2])],
                            dxfattribs={"layer": layer, "color": colour_dxf},
                        ))
                    else:
                        drawn.append(drawing.add_face(tri, layer, index, own_colour=True))
                if s.flag("groupe") and drawn:
                    group = drawing.doc.groups.new()
                    group.set_data(drawn)
            result.classes.append((k + 1, float(starts[k]), float(ends[k]), index, count))
        drawing.ensure_layer(layer)
        title = "Pentes" if slope else "Altitudes"
        d.keep_legend(drawing.doc, layer, title, legend)
        if s.flag("insleg") and legend:
            xmin, ymin, xmax, ymax = d.model_extent(triangles)
            height = max(xmax - xmin, ymax - ymin) / 40
            d.draw_legend(drawing, layer, title, legend, (xmax + 2 * height, ymax), height)
    except BaseException:
        try:
            session.lance(RELEASE)
        except HostError:
            pass
        raise
    session.lance(RELEASE)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "colour", help="paint a terrain model by altitude or slope classes",
        description=HELP, epilog=EPILOG, formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--by", choices=("altitude", "slope"), default="altitude", help="the kind of classes (default altitude)")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the model-selection dialog)")
    add_dialog_options(p)
    add_output(p, "coloured model")
    return run


def run(args, session, choose_ui):
    choose_ui(args)
    r = colour(args.drawing, by=args.by, faces_layer=args.faces_layer, output=args.output, session=session)
    shown = ", ".join(f"{n}: {a + 0.0:g} to {b + 0.0:g} ({c})" for n, a, b, _, c in r.classes) or "no active class"
    print(f"{r.saved}: {r.pieces} faces by {r.by} on layer {r.layer} with model {r.model!r} ({shown})")
