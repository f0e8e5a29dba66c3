"""vexmont volume: the volume of a terrain model above and below a plane."""

import math
from dataclasses import dataclass
from pathlib import Path


from ..existing import handles_on
from .. import Cancelled, HostError
from ..bulk import read_drawing
from .volumes_common import (
    draw_result,
    figure_lines,
    flat,
    model_triangles,
    print_figures,
    released,
    result_layers_free,
    save_with_report,
    unit_names,
)

VOLUME_DIALOG = 150
VOL_HORIZONTAL, VOL_PLANE, VOL_NEXT_LINE, VOL_BELOW, VOL_ABOVE, VOL_FLAT, VOL_RELEASE = 151, 152, 153, 154, 155, 156, 157

HELP = """\
Measures a terrain model (3D faces, made by "vexmont triangulate") against a
plane: the volume between the model and the plane where the model is above
it and where it is below it, and the plan and surface areas of the parts
above, below and lying in the plane.

The plane is horizontal at an altitude (--plane Z) or any plane
a·x + b·y + c·z + d = 0 (--plane-equation A,B,C,D; c must not be 0). The
side where a·x + b·y + c·z + d is not negative counts as above (with c > 0,
the upper side).

The volume dialog asks for the layer of the model's faces and how to draw
the result: the three parts as 3D faces in three colours on one layer, and
the lines where the model crosses the plane, flat or in 3D, on another.
The figures are printed and written beside the drawing as NAME_volume.txt.
"""

EPILOG = """\
examples:
  vexmont volume site.dxf --plane 102.5
  vexmont volume site.dxf --batch --faces-layer MNT --plane-equation 0.01,0,1,-100
"""


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "volume",
        help="volume of a terrain model above and below a plane",
        description=HELP,
        epilog=EPILOG,
        formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    plane = p.add_argument_group("the plane").add_mutually_exclusive_group(required=True)
    plane.add_argument("--plane", metavar="Z", type=float, help="a horizontal plane at altitude Z")
    plane.add_argument(
        "--plane-equation",
        metavar="A,B,C,D",
        help="the plane A·x + B·y + C·z + D = 0 (write --plane-equation=A,B,C,D when A is negative)",
    )
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's faces (instead of the dialog's)")
    add_dialog_options(p)
    add_output(p, "coloured parts and lines")
    return p


def parse_equation(text):
    parts = [s.strip() for s in str(text).split(",")]
    if len(parts) != 4:
        raise HostError(f"--plane-equation {text!r}: give four numbers A,B,C,D")
    try:
        a, b, c, d = (float(s) for s in parts)
    except ValueError:
        raise HostError(f"--plane-equation {text!r}: A, B, C and D must be numbers") from None
    if not all(math.isfinite(v) for v in (a, b, c, d)):
        raise HostError(f"--plane-equation {text!r}: A, B, C and D must be finite")
    if c == 0:
        raise HostError(f"--plane-equation {text!r}: C is 0, so the plane is vertical and gives no altitude")
    return a, b, c, d


@dataclass
class VolumeResult:
    figures: list  # the engine's nine figures
    plane: str
    faces_layer: str
    faces: int
    lines: int = 0
    below: int = 0
    above: int = 0
    flats: int = 0
    saved: Path | None = None
    backup: Path | None = None
    report: Path | None = None
    units: tuple = ("units", "sq. units", "cu. units")

    @property
    def volume_above(self):
        return self.figures[5]

    @property
    def volume_below(self):
        return self.figures[2]


def volume(path, *, plane=None, equation=None, faces_layer=None, output=None, session=None):
    """The volume conversation: dialog 150, step 151 or 152, the lines and
    the classes as the dialog's settings ask, step 157."""
    from ..conversations import Session

    session = session or Session()
    if (plane is None) == (equation is None):
        raise HostError("give either a horizontal plane (--plane Z) or a plane equation (--plane-equation A,B,C,D)")
    if plane is not None and not math.isfinite(plane):
        raise HostError(f"--plane {plane}: the altitude must be a finite number")
    coefficients = parse_equation(equation) if equation is not None else None
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(VOLUME_DIALOG) != 1:
        raise Cancelled("volume cancelled; the drawing is unchanged")
    vol = session.settings.section("volumes")
    layer = faces_layer if faces_layer is not None else vol.text("calque1")
    tris, nfaces = model_triangles(drawing, layer, "the model")
    result_layers_free(drawing, vol, keep=handles_on(drawing, [layer]))
    if vol.flag("selec") and faces_layer is None:
        session.report(f"every 3D face of layer {layer.strip()} is used")

    eng.AXPoints = flat(tris)
    if coefficients is None:
        eng.AXData = [float(plane)]
        described = f"z = {plane:g}"
        code = VOL_HORIZONTAL
    else:
        eng.AXData = [float(v) for v in coefficients]
        a, b, c, d = coefficients
        described = f"{a:g}·x + {b:g}·y + {c:g}·z + {d:g} = 0"
        code = VOL_PLANE
    with released(session, VOL_RELEASE):
        nlines = session.lance(code, "computing the volumes")
        figures = [float(v) for v in eng.AXData]
        result = VolumeResult(figures, described, layer.strip(), nfaces, units=unit_names(drawing))
        result.lines, (result.above, result.below, result.flats) = draw_result(
            drawing, session, vol, VOL_NEXT_LINE, nlines, (VOL_ABOVE, VOL_BELOW, VOL_FLAT),
            keep=handles_on(drawing, [layer]))
    return save_with_report(drawing, target, result, "_volume.txt", report_text)


def figure_rows(result):
    u, u2, u3 = result.units
    f = result.figures
    return [
        ("volume above the plane", f[5], u3),
        ("volume below the plane", f[2], u3),
        ("plan area above", f[3], u2),
        ("plan area below", f[0], u2),
        ("plan area in the plane", f[6], u2),
        ("surface area above", f[4], u2),
        ("surface area below", f[1], u2),
        ("surface area in the plane", f[7], u2),
        ("volume in the plane", f[8], u3),
    ]


def report_text(result):
    lines = [
        "Volume against a plane",
        f"  drawing     {result.saved}",
        f"  model       {result.faces} faces of layer {result.faces_layer}",
        f"  plane       {result.plane}",
        "",
        *figure_lines(figure_rows(result)),
        "",
        f"  intersection lines drawn: {result.lines}",
        f"  faces drawn: {result.above} above, {result.below} below, {result.flats} in the plane",
        "",
    ]
    return "\n".join(lines)


def run(args, session, choose_ui, say):
    choose_ui(args)
    r = volume(
        args.drawing,
        plane=args.plane,
        equation=args.plane_equation,
        faces_layer=args.faces_layer,
        output=args.output,
        session=session,
    )
    print(f"{r.saved}: {r.faces} faces of layer {r.faces_layer} against the plane {r.plane}")
    print_figures(figure_rows(r))
    print(f"  {r.lines} intersection lines; {r.above + r.below + r.flats} coloured faces; report {r.report}")
