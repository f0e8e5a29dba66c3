"""The vexmont command: the engine's commands on DXF drawings."""

import argparse
import os
import sys

from . import Cancelled, EngineUnavailable, HostError, __version__

EXIT_OK, EXIT_ERROR, EXIT_USAGE, EXIT_CANCELLED, EXIT_UNAVAILABLE = 0, 1, 2, 3, 4
# A fault of vexmont itself (an exception nothing expected).
EXIT_INTERNAL = 70

MAIN_HELP = """\
Builds terrain models (TINs) and their contour lines in DXF drawings with
the vexmont6 engine, as the engine's add-in does inside a CAD program.

A command opens the engine's dialog, takes from the drawing the entities
the dialog's choices name, lets the engine compute, and draws the result
into the drawing. The drawing is saved only when the command has
succeeded; the previous version is kept beside it as NAME.bak.

Dialogs are real windows when a display is available. With --batch the
choices you confirmed last time (kept in your settings store) are used
without a window; "vexmont settings" shows them and changes them.

The dialogs, their help pages and the engine's messages are in French or
in English: --lang en (or fr) chooses for one run, before or after the
command's name; the environment variable VEXMONT_LANG does the same for
every run of a shell; "vexmont settings --set langue=en" chooses for good.
"""

MAIN_EPILOG = """\
typical session:
  vexmont triangulate survey.dxf --outline-layer OUTLINE --hole-layer HOLES
  vexmont contours survey.dxf
  vexmont contour-labels survey.dxf --every 200 --cut
  vexmont colour survey.dxf --by altitude
  vexmont arrows survey.dxf
  vexmont mesh survey.dxf
  vexmont volume survey.dxf --plane 102.5
  vexmont cutfill site.dxf --model1-layer GROUND --model2-layer DESIGN
  vexmont render survey.dxf -o survey.png

polyline tools:
  vexmont thin survey.dxf       remove repeated vertices from 3D polylines
  vexmont join survey.dxf       join 3D polylines whose ends meet
  vexmont to3d survey.dxf       draw 3D polylines from 2D polylines
  vexmont snap survey.dxf       move 3D polyline vertices onto survey points

exit status: 0 done, 1 error (nothing saved), 2 wrong command line,
3 cancelled in a dialog (nothing saved), 4 the installed engine lacks the
command, 70 an internal error of vexmont (--debug shows where).

Run "vexmont COMMAND --help" for the options of a command.
"""

TRIANGULATE_HELP = """\
Builds the terrain model of a drawing and draws it as 3D faces.

The triangulation dialog asks what to use: survey points (POINT entities,
block references by their insertion point, or both, optionally only from
some layers), break lines (3D polylines, optionally only from some layers),
an outline and holes, and the layer that receives the triangles (emptied
first if you ask for it). Closed 3D polylines are closed break lines.

In a CAD program you would then pick the outline and the holes on screen;
here you name them on the command line. They are used only when the dialog
asks for an outline or for holes:
  the outline: a closed polyline (LWPOLYLINE or POLYLINE), by its handle
    (--outline) or as the only closed polyline of a layer (--outline-layer);
  the holes: one position inside each hole (--hole X,Y, repeated), or the
    points of a layer (--hole-layer). A hole must be closed by break lines.

The engine writes its log beside the drawing (NAME_log.txt, in the
Windows-1252 encoding with CR LF line ends); if the dialog asks for the
report, it is shown before the triangles are drawn.
"""

TRIANGULATE_EPILOG = """\
examples:
  vexmont triangulate survey.dxf
  vexmont triangulate survey.dxf --batch --outline 2F --hole 1000250.5,2000310
  vexmont triangulate survey.dxf --batch --outline-layer OUTLINE --hole-layer HOLES -o survey_tin.dxf
"""

CONTOURS_HELP = """\
Draws the contour lines of a terrain model that is in the drawing as 3D
faces (made by "vexmont triangulate").

First the model-selection dialog asks for the layer of the model's faces
(skip it with --faces-layer). Then the contour dialog lets you choose a
contour model: up to five orders, each with its interval, layer, colour and
width, coarsest first; every contour line is drawn once, by the coarsest
order it belongs to. The dialog also sets how lines are drawn: plain
polylines, smoothed polylines (smoothed by the engine, or by this program
as a curve through the vertices or as a spline framed by them) or splines,
an altitude range, and whether the orders' layers are emptied first.

Plain and engine-smoothed lines are drawn as flat polylines at their level;
the order's width (millimetres) is drawn as the nearest lineweight, and a
layer the command creates takes the order's colour and lineweight (the
lines are then BYLAYER). Until you choose a contour model, the model
"vexmont" is used: index contours every 5 on CN_INDEX, the others every 1
on CN_MINOR.
"""

CONTOURS_EPILOG = """\
examples:
  vexmont contours survey.dxf
  vexmont contours survey.dxf --batch --faces-layer MNT
"""

RENDER_HELP = """\
Draws a plan of the drawing, seen from above, so that the model and its
contour lines can be looked at without a CAD program: coordinates on the
frame with a grid, a scale bar, a north arrow and a title; the index
contours (the coarsest order of your contour model) carry their altitude;
--shade fills the model's faces by altitude or with hill shading under the
lines. 3D faces with a colour of their own (the zones that "vexmont volume",
"vexmont cutfill" and "vexmont colour" draw) are shown filled. Layers that are off or frozen are not shown. The picture's format
follows the file's extension (.png, .svg, .pdf).
"""

SETTINGS_HELP = """\
Shows a section of your settings store: the choices each dialog keeps
between runs, one value per dialog control ("1" = checked, "0" = not).
With --set, changes values of the section before showing it; only values
the section already has can be set, since a dialog keeps only those. A
model store ("courbes\\modeles") takes new models too: the name of the
model, then its orders as the contour dialog stores them,
active|interval|layer|colour|width| for each of the five orders.

SECTION is a dialog's section ("triangulation", "courbes", "selectionmnt",
"courbes\\modeles" for the contour models) or a full key path; without it,
the product's own settings are shown.
"""

SETTINGS_EPILOG = """\
examples:
  vexmont settings triangulation
  vexmont settings triangulation --set cbUseCont=1 --set edCalqTri=MNT
  vexmont settings 'courbes\\modeles'
  vexmont settings 'courbes\\modeles' --set "Survey 25/5=1|25.000|CN_MAJOR|1|0.500|1|5.000|CN_MINOR|8|0.000|0|1.000|cdn|3|0.000|0|1.000|cdn|4|0.000|0|1.000|cdn|5|0.000|"
"""


from .settings import LANGUAGES  # noqa: E402 - the editions the engine ships


def _take_lang(argv):
    """--lang X (or --lang=X) taken out of argv wherever it stands; returns
    (the language or None, the rest). A value that is not an edition is left
    in place for the parser to refuse with its usage line."""
    rest, lang, i = [], None, 0
    while i < len(argv):
        a = argv[i]
        if a == "--":
            rest += argv[i:]
            break
        if a == "--lang" and i + 1 < len(argv) and argv[i + 1] in LANGUAGES:
            lang = argv[i + 1]
            i += 2
            continue
        if a.startswith("--lang=") and a[7:] in LANGUAGES:
            lang = a[7:]
            i += 1
            continue
        rest.append(a)
        i += 1
    return lang, rest


# The handler of each command, by its name; commands kept in modules of
# their own add theirs while the parser is built.
COMMANDS = {}


class _Formatter(argparse.RawDescriptionHelpFormatter):
    def __init__(self, prog):
        super().__init__(prog, max_help_position=30)


def _add_dialog_options(parser):
    group = parser.add_argument_group("dialogs").add_mutually_exclusive_group()
    group.add_argument(
        "--batch",
        action="store_true",
        help="no window: confirm every dialog with the choices you confirmed last time",
    )
    group.add_argument(
        "--answers",
        metavar="FILE",
        help="answer the dialogs from a script FILE (automated runs)",
    )


def _add_existing(parser, what):
    group = parser.add_argument_group(f"when the layers already hold {what}").add_mutually_exclusive_group()
    group.add_argument("--replace", dest="existing", action="store_const", const="replace",
                       help=f"empty the layers first (the old {what} are removed)")
    group.add_argument("--append", dest="existing", action="store_const", const="append",
                       help=f"keep the old {what} beside the new ones")


def _range(text):
    try:
        low, high = (float(v) for v in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r}: write MIN,MAX") from None
    if not (low <= high) or not all(map(lambda v: v == v and abs(v) != float("inf"), (low, high))):
        raise argparse.ArgumentTypeError(f"{text!r}: MIN must be a number not above MAX")
    return low, high


def _positive(kind, what):
    def read(text):
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}") from None
        if not (0 < value < float("inf")):
            raise argparse.ArgumentTypeError(f"{text!r}: {what} must be above 0")
        return value

    return read


# The largest picture, in dots on a side, that the drawing library makes.
MAX_PICTURE_DOTS = 65535


def _add_output(parser, what):
    parser.add_argument(
        "-o",
        "--output",
        metavar="FILE",
        help=f"save the drawing with the {what} as FILE instead of replacing DRAWING "
        "(a FILE that exists is kept as NAME.bak)",
    )


def build_parser():
    parser = argparse.ArgumentParser(
        prog="vexmont", description=MAIN_HELP, epilog=MAIN_EPILOG, formatter_class=_Formatter
    )
    parser.add_argument("--version", action="version", version=f"vexmont {__version__}")
    parser.add_argument(
        "--debug", action="store_true", help="on an internal error, show the Python traceback (for a bug report)"
    )
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="no progress on stderr (shown on a terminal for what takes over a second)")
    parser.add_argument("--lang", choices=LANGUAGES,
                        help="the language of the dialogs and messages for this run (before or after the command)")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", title="commands")

    tri = commands.add_parser(
        "triangulate",
        help="build the terrain model (TIN) of a drawing as 3D faces",
        description=TRIANGULATE_HELP,
        epilog=TRIANGULATE_EPILOG,
        formatter_class=_Formatter,
    )
    tri.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the survey")
    place = tri.add_argument_group("outline and holes")
    where = place.add_mutually_exclusive_group()
    where.add_argument("--outline", metavar="HANDLE", help="the handle of the closed polyline that bounds the model")
    where.add_argument(
        "--outline-layer", metavar="LAYER", help="the layer whose only closed polyline bounds the model"
    )
    place.add_argument(
        "--hole",
        metavar="X,Y",
        action="append",
        default=[],
        help="a position inside a hole of the model (repeat for each hole; "
        "write --hole=X,Y when X is negative)",
    )
    place.add_argument("--hole-layer", metavar="LAYER", help="a layer of points, one inside each hole")
    data = tri.add_argument_group("what to use (stored as the dialog's choices)")
    data.add_argument("--points-layer", metavar="L1,L2", help="use the survey points of these layers only ('*': of every layer)")
    data.add_argument("--breaklines-layer", metavar="L1,L2", help="use the break lines of these layers only ('*': of every layer)")
    data.add_argument("--layer", metavar="LAYER", help="the layer that receives the triangles")
    data.add_argument("--z-range", metavar="MIN,MAX", type=_range, help="leave out points outside these altitudes")
    data.add_argument("--max-edge", metavar="L", type=float,
                      help="bound the model by the outline of its points dug until no edge is longer than L "
                           "(no long thin triangles across concavities)")
    _add_existing(tri, "triangles")
    _add_dialog_options(tri)
    _add_output(tri, "model")

    cn = commands.add_parser(
        "contours",
        help="draw the contour lines of a terrain model",
        description=CONTOURS_HELP,
        epilog=CONTOURS_EPILOG,
        formatter_class=_Formatter,
    )
    cn.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    cn.add_argument(
        "--faces-layer",
        metavar="LAYER",
        help="the layer of the model's 3D faces (instead of the model-selection dialog)",
    )
    plain = cn.add_argument_group("the contours in plain terms (stored as the contour model \"vexmont\")")
    plain.add_argument("--interval", metavar="I", type=float, help="the interval of the index contours, e.g. 5")
    plain.add_argument("--minor", metavar="I", type=float, help="the interval of the contours between, e.g. 1")
    plain.add_argument("--from", dest="z_from", metavar="Z", type=float, help="no contour below this altitude")
    plain.add_argument("--to", dest="z_to", metavar="Z", type=float, help="no contour above this altitude")
    plain.add_argument("--smooth", choices=("none", "engine", "host", "spline"),
                       help="plain polylines, smoothed by the engine, smoothed by this program, or splines")
    _add_existing(cn, "contour lines")
    _add_dialog_options(cn)
    _add_output(cn, "contour lines")

    rd = commands.add_parser(
        "render",
        help="draw a plan of a drawing (PNG, PDF, SVG)",
        description=RENDER_HELP,
        epilog="example:\n  vexmont render survey.dxf -o survey.png --layers MNT,CN_MAJ,CN_MIN\n",
        formatter_class=_Formatter,
    )
    rd.add_argument("drawing", metavar="DRAWING", help="the DXF drawing to show")
    rd.add_argument("-o", "--output", metavar="FILE", required=True, help="the picture to write, e.g. survey.png")
    rd.add_argument("--layers", metavar="L1,L2", help="show only these layers (comma-separated)")
    rd.add_argument("--dpi", type=_positive(int, "a resolution in dots per inch"), default=150,
                    help="resolution in dots per inch (default 150)")
    rd.add_argument("--width", type=_positive(float, "a width in inches"), default=12.0,
                    help="width of the picture in inches (default 12)")
    rd.add_argument(
        "--background", choices=("light", "dark"), default="light", help="white (default) or dark background"
    )
    rd.add_argument("--title", help="the plan's title (default: the drawing's file name)")
    rd.add_argument(
        "--shade", choices=("altitude", "hill"), help="fill the model's faces by altitude, or by altitude with hill shading"
    )
    rd.add_argument(
        "--no-labels", action="store_true", help="no altitude labels on the index contours (the coarsest order)"
    )
    rd.add_argument(
        "--no-plan", action="store_true", help="the bare picture: no frame, grid, scale bar, north arrow or title"
    )

    from .commands import cutfill, volume

    volume.add_parser(commands, _Formatter, _add_dialog_options, _add_output)
    cutfill.add_parser(commands, _Formatter, _add_dialog_options, _add_output)

    st = commands.add_parser(
        "settings",
        help="show or change the stored choices of a dialog",
        description=SETTINGS_HELP,
        epilog=SETTINGS_EPILOG,
        formatter_class=_Formatter,
    )
    st.add_argument("section", metavar="SECTION", nargs="?", default="", help="the section to show")
    st.add_argument(
        "--set", metavar="NAME=VALUE", action="append", default=[], help="change a value first (repeatable)"
    )
    st.add_argument("--reg", action="store_true", help="print the section in the text form vexmont-reg imports")

    from .commands import exchange

    COMMANDS.update(exchange.register(commands, _Formatter))
    for module in _polyline_commands().values():
        module.add_parser(commands, _Formatter, _add_dialog_options, _add_output)

    from .commands import arrows, colour, mesh, slope_labels

    for module in (colour, arrows, slope_labels, mesh):
        handler = module.register(commands, _Formatter, _add_dialog_options, _add_output)
        COMMANDS[handler.__module__.rsplit(".", 1)[-1].replace("_", "-")] = (
            lambda args, h=handler: h(args, _session(), _choose_ui)
        )

    from .commands import contour_labels, drape, export_points, extremes, identify, section
    from .commands import flood, flow, intersect

    for module in (section, drape, identify, export_points, extremes, flow, flood, intersect, contour_labels):
        run = module.register(commands, _Formatter, _add_dialog_options, _add_output)
        QUERY_COMMANDS[run.__module__.rsplit(".", 1)[-1].replace("_", "-")] = run

    from .commands import check, outline, solid, stats, summits, verify

    for module in (outline, check, stats, verify, solid, summits):
        run = module.register(commands, _Formatter, _add_dialog_options, _add_output)
        QUERY_COMMANDS[run.__module__.rsplit(".", 1)[-1]] = run
    for name, what in DRAWING_COMMANDS.items():
        _add_existing(commands.choices[name], what)
    return parser


# The commands that draw on layers of the drawing besides triangulate,
# contours and contour-labels, with what they draw: each stops rather than
# draw over a layer that already holds entities (existing.make_room).
DRAWING_COMMANDS = {
    "volume": "lines or zones", "cutfill": "lines or zones", "to3d": "3D polylines", "colour": "faces",
    "arrows": "arrows", "slope-labels": "labels", "mesh": "meshes", "section": "sections", "drape": "objects",
    "identify": "points", "extremes": "circles", "flow": "flow lines", "flood": "water lines",
    "intersect": "lines", "outline": "outlines", "stats": "numbers", "solid": "solids", "summits": "circles",
    "verify": "marks",
}


def _polyline_commands():
    from .commands import join, snap, thin, to3d

    return {"thin": thin, "join": join, "to3d": to3d, "snap": snap}


def _polyline_command(name):
    def run(args):
        _choose_ui(args)
        _polyline_commands()[name].run(args, _session(), _say)

    return run


def _say(text):
    print(text, file=sys.stderr)


def _session():
    from .conversations import Session

    return Session(report=lambda text: _say("vexmont: " + text))


def _choose_ui(args):
    from .conversations import ui_choice

    choice, note = ui_choice(batch=args.batch, answers=args.answers)
    if args.answers and not os.path.isfile(args.answers):
        raise HostError(f"{args.answers}: no such answer script")
    if args.answers:
        _check_answers(args.answers)
    if note:
        _say("vexmont: " + note)
    # Read by the engine when it first shows a dialog in this process.
    os.environ["VEXMONT_UI"] = choice


def _check_output(output):
    """An output that cannot be written is refused before anything is
    computed (and before a file such as the triangulation's log, named
    after it, is written beside it)."""
    if not output:
        return
    from pathlib import Path

    path = Path(output)
    if path.is_dir():
        raise HostError(f"{output} is a folder: give -o the name of the file to write; nothing was done")
    folder = path.parent
    if not folder.is_dir():
        raise HostError(f"{folder}: no such folder to write {path.name} in; nothing was done")


def _check_answers(path):
    """An answer script that is no JSON is refused before any dialog opens."""
    import json

    try:
        with open(path, encoding="utf-8") as f:
            json.load(f)
    except (OSError, UnicodeDecodeError, ValueError) as e:
        raise HostError(f"{path}: not an answer script ({e}): a JSON list, one entry per dialog, as the README shows") from None


def _triangulate(args):
    from .conversations import triangulate

    _choose_ui(args)
    session = _session()
    from .options import triangulation_options

    triangulation_options(session.settings, points_layer=args.points_layer, breaklines_layer=args.breaklines_layer,
                          layer=args.layer)
    r = triangulate(
        args.drawing,
        outline=args.outline,
        outline_layer=args.outline_layer,
        holes=args.hole,
        hole_layer=args.hole_layer,
        output=args.output,
        session=session,
        existing=args.existing,
        z_range=args.z_range,
        contour_layers=_contour_model_layers(),
        max_edge=args.max_edge,
    )
    _say("vexmont: " + r.read)
    parts = [f"{r.points} points", f"{r.break_lines} break lines"]
    if r.outline:
        parts.append(f"outline {r.outline}")
    if r.holes:
        parts.append(f"{r.holes} hole{'s' if r.holes != 1 else ''}")
    print(f"{r.saved}: {r.triangles} triangles on layer {r.layer} from {', '.join(parts)}; "
          f"altitudes {r.zmin:.3f} to {r.zmax:.3f}, plan area {r.area:.2f}; log {r.log}")


def _contours(args):
    from .conversations import contours

    _choose_ui(args)
    session = _session()
    from .options import contour_options

    contour_options(session.settings, interval=args.interval, minor=args.minor, z_from=args.z_from, z_to=args.z_to,
                    smooth=args.smooth)
    if args.interval is None:
        from .options import default_contour_model

        default_contour_model(session.settings)
    r = contours(args.drawing, faces_layer=args.faces_layer, output=args.output, session=session,
                 existing=args.existing)
    orders = ", ".join(f"{o.lines} at {o.interval:g} on {o.layer}" for o in r.orders) or "none"
    print(f"{r.saved}: {r.lines} contour lines of model {r.model!r} ({orders}) from {r.faces} faces of layer {r.faces_layer}")


def _render(args):
    from .drawing import split_layer_list
    from .render import render

    if args.width * args.dpi > MAX_PICTURE_DOTS:
        raise HostError(f"--width {args.width:g} at --dpi {args.dpi} makes a picture {args.width * args.dpi:.0f} dots "
                        f"wide, more than the {MAX_PICTURE_DOTS} a picture can have: lower one of them")
    layers = split_layer_list(args.layers) if args.layers else None
    labels = None if args.no_labels or args.no_plan else _index_contours()
    out = render(args.drawing, args.output, dpi=args.dpi, width=args.width, background=args.background, layers=layers,
                 plan=not args.no_plan, title=args.title, shade=args.shade, labels=labels, **_legend_choices())
    print(f"{out}: {'plan' if not args.no_plan else 'picture'} of {args.drawing}")


def _legend_choices():
    """What the picture's legend says of the layers, from the settings: the
    contour model's orders and the commands' layers."""
    from .render import legend_names
    from .settings import SettingsStore

    model = _current_contour_model()
    orders = [(o.layer, o.interval) for o in model.orders if o.active] if model else []
    try:
        names = legend_names(SettingsStore())
    except HostError:
        names = {}
    return {"orders": orders, "legend": names}


def _contour_model_layers():
    """The layers the current contour model draws on (none when the settings
    cannot say)."""
    model = _current_contour_model()
    return [o.layer for o in model.orders if o.active] if model else []


def _current_contour_model():
    from .settings import SettingsStore, section_key

    try:
        store = SettingsStore()
        name = store.section("courbes").text("modele").strip()
        if not name:
            models = list(store.key(section_key("courbes\\modeles")).values)
            if len(models) != 1:
                return None
            name = models[0]
        return store.contour_model(name)
    except HostError:
        return None


def _index_contours():
    """The layer and interval of the coarsest active order of the current
    contour model, whose lines get their altitude written; None when the
    settings cannot say."""
    model = _current_contour_model()
    if model is None:
        return None
    for order in model.orders:
        if order.active and order.interval > 0:
            return [(order.layer, order.interval)]
    return None


def _settings(args):
    from .settings import SettingsStore, checked_value, parse_contour_model, parse_reg_text, section_key

    store = SettingsStore()
    key = section_key(args.section)
    if args.set:
        current = store.key(key)
        # A model store holds whatever models the user names.
        models = current.key.rsplit("\\", 1)[-1].casefold() == "modeles"
        for item in args.set:
            name, sep, value = item.partition("=")
            name = name.strip()
            if not sep or not name:
                raise HostError(f"{item!r}: write NAME=VALUE")
            if name not in current and not models:
                known = ", ".join(current.values) or "none"
                raise HostError(f"{current.key} has no value {name!r} (its values: {known})")
            if models and current.key.casefold() == section_key("courbes\\modeles").casefold():
                parse_contour_model(name, value)
        checked = []
        for item in args.set:
            name, _, value = item.partition("=")
            name = name.strip()
            spelled = next((n for n in current.values if n.casefold() == name.casefold()), name)
            checked.append((spelled, value if models else checked_value(spelled, current.values.get(spelled), value)))
        for spelled, value in checked:
            store.write(current.key, spelled, value)
    text = store.export(key)
    if args.reg:
        sys.stdout.write(text)
        return
    for path, values in parse_reg_text(text):
        print(f"[{path}]")
        width = max((len(n) for n in values), default=0)
        for name, value in values.items():
            shown = value if isinstance(value, str) else (value.hex(",") if isinstance(value, bytes) else str(value))
            print(f"  {(name or '(default)').ljust(width)}  {shown}")
        print()


def _volume(args):
    from .commands import volume

    volume.run(args, _session(), _choose_ui, _say)


def _cutfill(args):
    from .commands import cutfill

    cutfill.run(args, _session(), _choose_ui, _say)


COMMANDS.update({"triangulate": _triangulate, "contours": _contours, "render": _render, "settings": _settings})
COMMANDS.update({name: _polyline_command(name) for name in ("thin", "join", "to3d", "snap")})
COMMANDS.update(volume=_volume, cutfill=_cutfill)
# Commands of their own modules (commands/), run with the dialogs chosen.
QUERY_COMMANDS = {}


def _query_command(args):
    _choose_ui(args)
    QUERY_COMMANDS[args.command](args, _session())


def main(argv=None):
    parser = build_parser()
    argv = list(sys.argv[1:] if argv is None else argv)
    # --quiet is taken wherever it stands, before the command or after it.
    quiet = any(a in ("-q", "--quiet") for a in argv)
    argv = [a for a in argv if a not in ("-q", "--quiet")]
    lang, argv = _take_lang(argv)
    args = parser.parse_args(argv)
    if lang:
        # Read by the engine (and by this program's look-ups of its texts)
        # when a command starts; the store keeps the user's own choice.
        os.environ["VEXMONT_LANG"] = lang
    from . import progress

    progress.set_quiet(quiet)
    if not args.command:
        parser.print_help()
        return EXIT_USAGE
    from .existing import choose

    choose(getattr(args, "existing", None))
    try:
        _check_output(getattr(args, "output", None))
        COMMANDS.get(args.command, _query_command)(args)
    except Cancelled as e:
        _say(f"vexmont: {e}")
        return EXIT_CANCELLED
    except EngineUnavailable as e:
        _say(f"vexmont: {e}")
        return EXIT_UNAVAILABLE
    except HostError as e:
        _say(f"vexmont: {e}")
        return EXIT_ERROR
    except KeyboardInterrupt:
        _say("vexmont: interrupted; nothing was saved")
        return EXIT_CANCELLED
    except Exception as e:  # noqa: BLE001 - every fault ends in one line, not a traceback
        if args.debug:
            import traceback

            traceback.print_exc()
        detail = " ".join(str(e).split())[:300]
        _say(
            f"vexmont: internal error ({type(e).__name__}{': ' + detail if detail else ''}); "
            "please report it. Run again with --debug to see where it happened."
        )
        return EXIT_INTERNAL
    return EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
