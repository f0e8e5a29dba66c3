"""vexmont cutfill: cut and fill between two terrain models."""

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

CUTFILL_DIALOG = 170
CF_MODEL1, CF_MODEL2, CF_RAW, CF_BALANCE = 171, 172, 173, 174
CF_BELOW, CF_ABOVE, CF_LEVEL, CF_NEXT_LINE, CF_RELEASE = 175, 176, 177, 178, 179

HELP = """\
Compares two terrain models of the same site, each a layer of 3D faces:
model 1 (usually the existing ground) and model 2 (usually the design
surface). Where model 1 is above model 2 the ground must be cut; where it is
below, filled. The two models are laid over each other exactly, triangle by
triangle, cut along the lines where they cross, and measured as prisms.

The cut-and-fill dialog names the two layers (--model1-layer and
--model2-layer fill them in for you), and the operation: a raw computation,
or balancing, where model 2 is moved up or down until cut and fill are equal
within a tolerance (in volume units or in percent of the cut); the shift is
reported. It also sets how the result is drawn: the cut, fill and level
zones as 3D faces in three colours, and the crossing lines.

The figures are printed and written beside the drawing as NAME_cutfill.txt.
"""

EPILOG = """\
examples:
  vexmont cutfill site.dxf --model1-layer GROUND --model2-layer DESIGN
  vexmont cutfill site.dxf --batch --balance --tolerance 0.5
"""


def add_parser(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "cutfill",
        help="cut and fill volumes between two terrain models",
        description=HELP,
        epilog=EPILOG,
        formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds both models' 3D faces")
    pre = p.add_argument_group("dialog choices given in advance")
    pre.add_argument("--model1-layer", metavar="LAYER", help="the layer of model 1 (existing ground)")
    pre.add_argument("--model2-layer", metavar="LAYER", help="the layer of model 2 (design surface)")
    how = pre.add_mutually_exclusive_group()
    how.add_argument("--raw", action="store_true", help="the raw computation")
    how.add_argument("--balance", action="store_true", help="balance cut and fill by moving model 2 in z")
    pre.add_argument("--tolerance", metavar="T", type=float, help="balancing tolerance (at least 0.01)")
    pre.add_argument("--percent", action="store_true", help="the tolerance is a percentage of the cut volume")
    add_dialog_options(p)
    add_output(p, "cut and fill zones and lines")
    return p


@dataclass
class CutFillResult:
    figures: list  # the engine's nine figures
    layer1: str
    layer2: str
    faces1: int
    faces2: int
    balanced: bool
    tolerance: float | None = None
    within: bool = True
    lines: int = 0
    cut: int = 0
    fill: int = 0
    level: int = 0
    saved: Path | None = None
    backup: Path | None = None
    report: Path | None = None
    units: tuple = ("units", "sq. units", "cu. units")

    @property
    def cut_volume(self):
        return self.figures[0]

    @property
    def fill_volume(self):
        return self.figures[1]

    @property
    def shift(self):
        return self.figures[8]


def preset(settings, *, layer1=None, layer2=None, raw=False, balance=False, tolerance=None, percent=False):
    """Writes the choices given on the command line into the dialog's
    section, so that the dialog opens with them."""
    key = "cubatures"
    if tolerance is not None and not tolerance >= 0.01:
        raise HostError(f"--tolerance {tolerance}: the tolerance is at least 0.01")
    values = {}
    if layer1 is not None:
        values["calque1"] = layer1
    if layer2 is not None:
        values["calque2"] = layer2
    if raw or balance:
        values["rbCalBrut"] = "0" if balance else "1"
        values["rbEquil"] = "1" if balance else "0"
    if tolerance is not None:
        values["edDiff"] = f"{tolerance:.3f}"
    if percent:
        values["cbType"] = "1"
    elif tolerance is not None:
        values["cbType"] = "0"
    section = settings.section(key)
    for name, value in values.items():
        settings.write(section.key, name, value)


def cutfill(path, *, output=None, session=None, **choices):
    """The cut-and-fill conversation: dialog 170, steps 171 and 172 with the
    two models, 173 or 174, the zones and lines as the dialog's settings ask,
    step 179."""
    from ..conversations import Session

    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    preset(session.settings, **choices)
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(CUTFILL_DIALOG) != 1:
        raise Cancelled("cut and fill cancelled; the drawing is unchanged")
    cub = session.settings.section("cubatures")
    layer1, layer2 = cub.text("calque1").strip(), cub.text("calque2").strip()
    tris1, n1 = model_triangles(drawing, layer1, "model 1")
    tris2, n2 = model_triangles(drawing, layer2, "model 2")
    result_layers_free(drawing, cub, keep=handles_on(drawing, [layer1, layer2]))
    if cub.flag("selec"):
        session.report(f"every 3D face of layers {layer1} and {layer2} is used")
    balanced = cub.flag("rbEquil")
    with released(session, CF_RELEASE):
        eng.AXPoints = flat(tris1)
        session.lance(CF_MODEL1)
        eng.AXPoints = flat(tris2)
        session.lance(CF_MODEL2)
        nlines = session.lance(CF_BALANCE if balanced else CF_RAW, "computing cut and fill")
        figures = [float(v) for v in eng.AXData]
        result = CutFillResult(figures, layer1, layer2, n1, n2, balanced, units=unit_names(drawing))
        if balanced:
            tol = cub.number("edDiff", 0.01)
            if cub.text("cbType").strip() == "1":
                result.tolerance = figures[0] * tol / 100
            else:
                result.tolerance = tol
            diff = figures[0] - figures[1]
            result.within = abs(diff) <= result.tolerance
            if not result.within:
                session.report(
                    f"balancing did not reach the tolerance: cut - fill = {diff:.3f} "
                    f"(tolerance {result.tolerance:.3f}); the figures are those of the last pass"
                )
        # Model 1 above model 2 is cut (déblais), below is fill (remblais).
        result.lines, (result.cut, result.fill, result.level) = draw_result(
            drawing, session, cub, CF_NEXT_LINE, nlines, (CF_ABOVE, CF_BELOW, CF_LEVEL),
            keep=handles_on(drawing, [layer1, layer2]))
    return save_with_report(drawing, target, result, "_cutfill.txt", report_text)


def figure_rows(result):
    u, u2, u3 = result.units
    f = result.figures
    rows = [
        ("cut volume (model 1 above)", f[0], u3),
        ("fill volume (model 1 below)", f[1], u3),
        ("cut - fill", f[0] - f[1], u3),
        ("plan area of the cut", f[2], u2),
        ("plan area of the fill", f[3], u2),
        ("plan area level", f[4], u2),
        ("surface area of the cut", f[5], u2),
        ("surface area of the fill", f[6], u2),
        ("surface area level", f[7], u2),
    ]
    if result.balanced:
        rows.append(("shift applied to model 2", f[8], u))
    return rows


def report_text(result):
    mode = "balanced by moving model 2 in z" if result.balanced else "raw computation"
    lines = [
        "Cut and fill between two models",
        f"  drawing     {result.saved}",
        f"  model 1     {result.faces1} faces of layer {result.layer1}",
        f"  model 2     {result.faces2} faces of layer {result.layer2}",
        f"  operation   {mode}",
    ]
    if result.balanced:
        state = "reached" if result.within else "NOT reached"
        lines.append(f"  tolerance   {result.tolerance:.3f} ({state})")
    lines += [
        "",
        *figure_lines(figure_rows(result)),
        "",
        f"  crossing lines drawn: {result.lines}",
        f"  faces drawn: {result.cut} cut, {result.fill} fill, {result.level} level",
        "",
    ]
    return "\n".join(lines)


def run(args, session, choose_ui, say):
    choose_ui(args)
    r = cutfill(
        args.drawing,
        output=args.output,
        session=session,
        layer1=args.model1_layer,
        layer2=args.model2_layer,
        raw=args.raw,
        balance=args.balance,
        tolerance=args.tolerance,
        percent=args.percent,
    )
    mode = "balanced" if r.balanced else "raw"
    print(f"{r.saved}: cut and fill ({mode}) of {r.layer1} ({r.faces1} faces) against {r.layer2} ({r.faces2} faces)")
    print_figures(figure_rows(r))
    print(f"  {r.lines} crossing lines; {r.cut} cut, {r.fill} fill, {r.level} level faces; report {r.report}")
