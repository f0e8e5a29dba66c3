"""vexmont contour-labels: writes the altitude of contour lines on them, as
the labelling dialog (230) sets it."""

import math
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from .. import Cancelled, HostError
from .. import labelling as lab
from ..colours import to_dxf
from ..conversations import Session, check_layer_free
from ..bulk import read_drawing, save_drawing
from ..drawing import split_layer_list
from ..settings import section_key
from . import _display as d

DIALOG = 230
SECTION = "courbes\\cotations"
# More labels than this is a spacing far too small for the drawing.
MAX_LABELS = 200_000

HELP = """\
Writes the altitude of the contour lines on them (the lines "vexmont
contours" draws: flat polylines at their level, or splines).

The labelling dialog sets where the labels go:
  along a line: where the line given with --line crosses the contours;
  at an interval: repeated along each contour at a spacing (--every);
  by hand: on the contour nearest to each position given with --at;
and how: on the contour (the contour cut under the text when asked,
--cut) or beside it at an offset (--offset), the text's layer, height,
margin around the text, decimals, suffix, and colour (or each contour's
own). Labels run along the contour; with "always readable" (on by
default here) they are never upside down.

The contours are those of the layers of the current contour model, or of
--contour-layers.
"""

EPILOG = """\
examples:
  vexmont contour-labels survey.dxf --line 1000200,2000100,1000450,2000380 --height 1.5
  vexmont contour-labels survey.dxf --every 150 --cut --decimals 1 --suffix " m"
  vexmont contour-labels survey.dxf --batch --at 1000250,2000310 --offset 0.5 --mtext
"""


@dataclass
class Label:
    text: str
    x: float
    y: float
    z: float
    angle: float
    colour: int  # DXF colour


@dataclass
class LabelsResult:
    layer: str
    mode: str  # "line", "interval" or "manual"
    contours: int  # contour lines looked at
    labels: list = field(default_factory=list)
    cut: int = 0  # contour lines cut under their labels
    saved: Path | None = None
    backup: Path | None = None


@dataclass
class _Contour:
    entity: object
    points: np.ndarray  # plan path (n, 2), see labelling.clean
    closed: bool
    z: float
    colour: int


def store_options(store, *, line=None, at=None, every=None, offset=None, cut=None, layer=None, height=None,
                  margin=None, decimals=None, suffix=None, colour=None, readable=None):
    """Writes what the command line sets into the dialog's section."""
    key = section_key(SECTION)
    modes = [m for m, given in (("modline", line), ("modinter", every), ("modmanu", at)) if given]
    if len(modes) > 1:
        raise HostError("give one of --line, --every and --at")
    if modes:
        for m in ("modline", "modinter", "modmanu"):
            store.write(key, m, "1" if m == modes[0] else "0")
    if every is not None:
        store.write(key, "interval", f"{_positive(every, '--every'):.5f}")
    if offset is not None and cut:
        raise HostError("--cut is for labels on the contour, --offset for labels beside it: give one")
    if offset is not None:
        store.write(key, "surcourbe", "0")
        store.write(key, "decalage", "1")
        store.write(key, "decval", f"{_positive(offset, '--offset'):.5f}")
    if cut is not None:
        store.write(key, "surcourbe", "1")
        store.write(key, "decalage", "0")
        store.write(key, "ajuster", "1" if cut else "0")
    if layer is not None:
        if not layer.strip():
            raise HostError("--layer names no layer")
        store.write(key, "calque", layer.strip())
    if height is not None:
        store.write(key, "htr", f"{_positive(height, '--height'):.5f}")
    if margin is not None:
        if not (math.isfinite(margin) and margin >= 0):
            raise HostError(f"--margin {margin:g}: write a distance of 0 or more")
        store.write(key, "marge", f"{margin:.5f}")
    if decimals is not None:
        if not 0 <= decimals <= 5:
            raise HostError(f"--decimals {decimals}: write 0 to 5")
        store.write(key, "decimal", str(decimals))
    if suffix is not None:
        store.write(key, "cbAddSuff", "1" if suffix else "0")
        store.write(key, "edSuff", suffix)
    if colour is not None:
        if colour == "contour":
            store.write(key, "cbSameCol", "1")
        else:
            store.write(key, "cbSameCol", "0")
            store.write(key, "coul", str(colour))
    if readable is not None:
        store.write(key, "orienter", "1" if readable else "0")


def _positive(value, option):
    if not (math.isfinite(value) and value > 0):
        raise HostError(f"{option} {value:g}: write a positive number")
    return value


def _entity_colour(drawing, e):
    """The colour the entity shows in, as a DXF index."""
    colour = e.dxf.get("color", 256)
    if colour == 256:
        layer = drawing.doc.layers.get(e.dxf.layer) if e.dxf.layer in drawing.doc.layers else None
        return abs(layer.dxf.color) or 7 if layer is not None else 7
    return colour if 1 <= colour <= 255 else 7


def _contours(drawing, layers, tolerance):
    """The contour lines of the layers: flat polylines (at their elevation),
    3D polylines at one altitude, and splines (followed at `tolerance`)."""
    wanted = {n.casefold() for n in layers}
    found = []
    for e in drawing.msp:
        kind = e.dxftype()
        if kind not in ("LWPOLYLINE", "POLYLINE", "SPLINE") or e.dxf.layer.casefold() not in wanted:
            continue
        if kind == "SPLINE":
            try:
                pts = np.array([tuple(v) for v in e.construction_tool().flattening(tolerance)], dtype=np.float64)
            except Exception:  # a spline ezdxf cannot evaluate is left unlabelled
                continue
            closed = e.closed or (len(pts) > 2 and np.allclose(pts[0], pts[-1]))
        else:
            line = drawing._as_polyline(e)
            if line is None:
                continue
            pts, closed = line.points, line.closed
        if len(pts) < 2 or np.ptp(pts[:, 2]) > 1e-6 * max(1.0, abs(float(pts[0, 2]))):
            continue  # not a contour: it does not stay at one level
        plan = lab.clean(pts, closed)
        if len(plan) < 2:
            continue
        found.append(_Contour(e, plan, bool(closed and len(plan) > 2), float(pts[0, 2]), _entity_colour(drawing, e)))
    return found


def _model_layers(store):
    try:
        model = store.contour_model(store.section("courbes").text("modele"))
    except HostError:
        return []
    return [o.layer for o in model.orders if o.active]


def contour_labels(path, *, line=None, at=(), contour_layers=None, mtext=False, output=None, session=None,
                   existing=None):
    """Labels the contour lines of a drawing with their altitude."""
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("contour labels cancelled; the drawing is unchanged")
    s = session.settings.section(SECTION)
    where = f"section {SECTION}"
    layer = s.text("calque").strip()
    if not layer:
        raise HostError(f"the labelling settings name no layer for the labels ({where}, calque; --layer)")
    height = s.number("htr", 0.0)
    if not (math.isfinite(height) and height > 0):
        raise HostError(f"the text height is {height:g}: it must be above 0 ({where}, htr; --height)")
    margin = s.number("marge", 0.0)
    if not (math.isfinite(margin) and margin >= 0):
        raise HostError(f"the margin is {margin:g}: it must be 0 or more ({where}, marge; --margin)")
    decimals = min(max(s.integer("decimal", 0), 0), 5)
    suffix = s.text("edSuff") if s.flag("cbAddSuff") else ""
    on_line = not s.flag("decalage")
    cut = on_line and s.flag("ajuster")
    offset = 0.0 if on_line else s.number("decval", 0.0)
    if not on_line and not (math.isfinite(offset) and offset > 0):
        raise HostError(f"the offset is {offset:g}: it must be above 0 ({where}, decval; --offset)")
    readable = s.flag("orienter")
    same_colour = s.flag("cbSameCol")
    colour = to_dxf(s.integer("coul", 0))

    if s.flag("modline"):
        mode = "line"
        if line is None:
            raise HostError("the labels go along a line: give it with --line X1,Y1,X2,Y2")
    elif s.flag("modinter"):
        mode = "interval"
        spacing = s.number("interval", 0.0)
        if not (math.isfinite(spacing) and spacing > 0):
            raise HostError(f"the spacing of the labels is {spacing:g}: it must be above 0 ({where}, interval; --every)")
    else:
        mode = "manual"
        if not at:
            raise HostError("the labels are placed by hand: give each position with --at X,Y")

    layers = contour_layers or _model_layers(session.settings)
    if not layers:
        raise HostError("no contour layer is known: name them with --contour-layers L1,L2")
    if layer.casefold() in {n.casefold() for n in layers}:
        raise HostError(f"the labels would go on the contours' own layer {layer}: give them a layer of their own (--layer)")
    contours = _contours(drawing, layers, tolerance=height / 20)
    if not contours:
        raise HostError(f"the layers {', '.join(layers)} hold no contour line (flat polylines or splines)")
    # Before the labels are placed, which on a large drawing takes a while.
    to_empty = check_layer_free(drawing, [layer], False, existing, "labels")

    def text_of(z):
        # + 0.0: a level of -0 reads as 0.
        return f"{round(z, decimals) + 0.0:.{decimals}f}{suffix}"

    if mode == "interval":
        expected = sum(lab.length(c.points, c.closed) for c in contours) / spacing
        if expected > MAX_LABELS:
            raise HostError(f"a spacing of {spacing:g} puts about {expected:.0f} labels on the contours, "
                            f"more than {MAX_LABELS}: choose a larger spacing (--every)")
    placed = []  # (contour, station, text)
    for c in contours:
        text = text_of(c.z)
        if mode == "line":
            stations = lab.stations_on_line(c.points, c.closed, line[:2], line[2:])
        elif mode == "interval":
            stations = lab.stations_every(c.points, c.closed, spacing, lab.text_width(text, height) + 2 * margin)
        else:
            stations = []
        placed += [(c, st, text) for st in stations]
        if len(placed) > MAX_LABELS:
            raise HostError(f"more than {MAX_LABELS} labels: choose a larger spacing (--every)")
    if mode == "manual":
        for x, y in at:
            best = min(((lab.nearest_station(c.points, c.closed, (x, y)), c) for c in contours),
                       key=lambda item: item[0][1])
            (st, dist), c = best
            placed.append((c, st, text_of(c.z)))
            if dist > 10 * height:
                session.report(f"{x:.10g},{y:.10g}: the nearest contour ({text_of(c.z)}) is {dist:.2f} away")

    labels = []
    for c, st, text in placed:
        angle = lab.reading_angle(st.angle) if readable else st.angle
        x, y = st.x, st.y
        if not on_line:
            # Beside the line, on the side above the text: the gap between
            # the contour and the text is the offset.
            a = math.radians(angle)
            shift = offset + height / 2
            x, y = x - shift * math.sin(a), y + shift * math.cos(a)
        labels.append(Label(text, x, y, c.z, angle, c.colour if same_colour else colour))

    for name in to_empty:
        drawing.erase_layer(name)
    result = LabelsResult(layer, mode, len(contours), labels)
    if cut:
        result.cut = _cut_contours(drawing, placed, height, margin, session)
    if mtext and drawing.doc.dxfversion <= "AC1009":
        raise HostError(f"{drawing.path} is an R12 drawing, which cannot hold MTEXT: leave out --mtext")
    _draw(drawing, labels, layer, height, mtext)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def _cut_contours(drawing, placed, height, margin, session):
    """Replaces each labelled contour by its pieces outside the labels."""
    gaps = {}
    for c, st, text in placed:
        half = lab.text_width(text, height) / 2 + margin
        gaps.setdefault(id(c), (c, []))[1].append((st.s - half, st.s + half))
    cut = 0
    skipped = 0
    for c, spans in gaps.values():
        e = c.entity
        if e.dxftype() == "SPLINE" or (e.dxftype() == "LWPOLYLINE" and any(b for *_, b in e.get_points("xyseb"))):
            skipped += 1  # curves are kept whole rather than straightened
            continue
        pieces = lab.cut(c.points, c.closed, spans)
        attribs = e.dxfattribs(drop={"handle", "owner", "flags"})
        if e.dxftype() == "LWPOLYLINE":
            make = lambda xy: drawing.msp.add_lwpolyline(xy, format="xy", dxfattribs=attribs)
        elif e.get_mode() == "AcDb2dPolyline":
            make = lambda xy: drawing.msp.add_polyline2d(xy, dxfattribs=attribs)
        else:
            make = lambda xy: drawing.msp.add_polyline3d([(x, y, c.z) for x, y in xy], dxfattribs=attribs)
        for piece in pieces:
            make([(float(x), float(y)) for x, y in piece])
        drawing.msp.delete_entity(e)
        cut += 1
    if skipped:
        session.report(f"{skipped} curved contours (splines, arcs) are not cut under their labels")
    return cut


def _draw(drawing, labels, layer, height, mtext):
    from ezdxf.enums import MTextEntityAlignment, TextEntityAlignment

    drawing.ensure_layer(layer)
    msp = drawing.msp
    style = d.text_style(drawing.doc)
    for label in labels:
        attribs = {"layer": layer, "color": label.colour, "style": style, "rotation": label.angle}
        if mtext:
            m = msp.add_mtext(label.text, dxfattribs={**attribs, "char_height": height,
                                                      "insert": (label.x, label.y, label.z)})
            m.set_location((label.x, label.y, label.z), rotation=label.angle,
                           attachment_point=MTextEntityAlignment.MIDDLE_CENTER)
        else:
            t = msp.add_text(label.text, height=height, rotation=label.angle, dxfattribs=attribs)
            t.set_placement((label.x, label.y, label.z), align=TextEntityAlignment.MIDDLE_CENTER)


def _line(text):
    try:
        values = [float(v) for v in text.split(",")]
    except ValueError:
        values = []
    if len(values) != 4 or not all(math.isfinite(v) for v in values):
        raise HostError(f"{text!r} is not a line: write X1,Y1,X2,Y2 (--line=X1,... when X1 is negative)")
    if values[:2] == values[2:]:
        raise HostError(f"{text!r}: the line's two ends are the same point")
    return values


def _colour(text):
    if text.strip().casefold() == "contour":
        return "contour"
    try:
        value = int(text)
    except ValueError:
        value = -1
    if not 0 <= value <= 256:
        raise HostError(f"--colour {text!r}: write a colour index 0 to 256, or 'contour'")
    return value


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("contour-labels", help="write the altitude of the contour lines on them",
                            description=HELP, epilog=EPILOG, formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the contour lines")
    mode = p.add_argument_group("where (stored as the dialog's choices)")
    mode.add_argument("--line", metavar="X1,Y1,X2,Y2", help="label where this line crosses the contours")
    mode.add_argument("--every", metavar="D", type=float, help="label each contour every D along it")
    mode.add_argument("--at", metavar="X,Y", action="append", default=[],
                      help="label the contour nearest to this position (repeat; --at=X,Y when X is negative)")
    how = p.add_argument_group("how (stored as the dialog's choices)")
    place = how.add_mutually_exclusive_group()
    place.add_argument("--cut", action="store_true", default=None, help="on the contour, cut under the text")
    place.add_argument("--on-line", dest="cut", action="store_false", help="on the contour, not cut")
    place.add_argument("--offset", metavar="D", type=float, help="beside the contour, D away from it")
    how.add_argument("--layer", metavar="LAYER", help="the layer of the labels")
    how.add_argument("--height", metavar="H", type=float, help="the text height")
    how.add_argument("--margin", metavar="M", type=float, help="the room left around the text where it cuts the contour")
    how.add_argument("--decimals", metavar="N", type=int, help="decimals of the altitude, 0 to 5")
    how.add_argument("--suffix", metavar="TEXT", help="a text after the altitude ('' for none)")
    how.add_argument("--colour", metavar="INDEX", help="a colour index (0 the layer's), or 'contour' for each contour's")
    readable = how.add_mutually_exclusive_group()
    readable.add_argument("--readable", dest="readable", action="store_true", default=None,
                          help="never upside down (the default the first time)")
    readable.add_argument("--as-drawn", dest="readable", action="store_false",
                          help="in the direction the contour is drawn, even upside down")
    p.add_argument("--contour-layers", metavar="L1,L2", help="the layers of the contours (default: the contour model's)")
    p.add_argument("--mtext", action="store_true", help="MTEXT entities instead of TEXT")
    existing = p.add_argument_group("when the layer already holds labels").add_mutually_exclusive_group()
    existing.add_argument("--replace", dest="existing", action="store_const", const="replace",
                          help="empty the layer first (the old labels are removed)")
    existing.add_argument("--append", dest="existing", action="store_const", const="append",
                          help="keep the old labels beside the new ones")
    add_dialog_options(p)
    add_output(p, "labels")
    return run


def run(args, session):
    line = _line(args.line) if args.line else None
    at = [d.parse_position(t) for t in args.at]
    colour = _colour(args.colour) if args.colour is not None else None
    store = session.settings
    # A fresh store's labels have no layer and no height: sensible ones,
    # and readable text, unless the user has chosen.
    s = store.section(SECTION)
    readable = args.readable
    if not s.text("calque").strip() and args.layer is None:
        args.layer = "CN_LABELS"
        if readable is None:
            readable = True
    if not s.number("htr", 0.0) > 0 and args.height is None:
        args.height = 1.0
    store_options(store, line=line, at=at, every=args.every, offset=args.offset, cut=args.cut, layer=args.layer,
                  height=args.height, margin=args.margin, decimals=args.decimals, suffix=args.suffix, colour=colour,
                  readable=readable)
    layers = split_layer_list(args.contour_layers) if args.contour_layers else None
    r = contour_labels(args.drawing, line=line, at=at, contour_layers=layers, mtext=args.mtext, output=args.output,
                       session=session, existing=args.existing)
    cut = f"; {r.cut} contours cut under them" if r.cut else ""
    print(f"{r.saved}: {len(r.labels)} contour labels on layer {r.layer} ({r.mode}) on {r.contours} contours{cut}")
