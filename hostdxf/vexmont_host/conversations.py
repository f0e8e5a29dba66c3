"""The conversations with the engine: what the host hands over, which
dialog and steps it runs, in which order, and what it draws.

Every conversation follows one pattern: the drawing's layers go into
AXCalques; the command's dialog runs (its choices land in its settings
section); the host gathers the entities the settings name and calls the
command's steps; it draws what comes back. The drawing is changed in memory
only and saved once, at the end, when everything has succeeded.
"""

import math
import os
import sys
import threading
from contextlib import contextmanager
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import Cancelled, EngineFailure, EngineUnavailable, HostError
from .bulk import add_faces, count_on_layer, face_triangles, read_drawing, save_drawing
from .drawing import split_layer_list
from . import progress
from .messages import engine_text, language_file, load_texts
from .settings import SettingsStore
from .smoothing import bspline, fit_through, is_closed

PROGID = "vexmont6.vxmt6"
E_NOTIMPL = 0x80004001

# Dialog and step codes.
TRIANGULATION_DIALOG = 100
TRI_NEW_RUN, TRI_BREAK_LINE, TRI_POINTS, TRI_OUTLINE, TRI_HOLES, TRI_COMPUTE = 111, 112, 113, 114, 115, 116
CONTOUR_DIALOG = 180
CONTOUR_LEVELS, CONTOUR_NEXT, CONTOUR_RELEASE = 181, 182, 183
MODEL_SELECTION_DIALOG = 9999

MSG_TOO_FEW_POINTS = 704
MSG_NO_TRIANGLE = 706

CLOSED = -1  # AXData[0] of a closed line
OPEN = 0


class Session:
    """The engine object and the settings store used by one conversation.

    `report` receives the notes a CAD program would print on its command
    line (an option that is ignored, an outline that was not given)."""

    def __init__(self, engine=None, settings=None, report=None):
        self._engine = engine
        self.settings = settings or SettingsStore()
        self.report = report or (lambda text: None)

    @property
    def engine(self):
        if self._engine is None:
            try:
                import vexmont
            except ImportError as e:
                raise HostError(f"the vexmont client module cannot be loaded ({e}); is the engine installed?") from None
            try:
                self._engine = vexmont.CreateObject(PROGID)
            except vexmont.ComError as e:
                raise HostError(
                    f"the engine cannot be created ({e.description or hex(e.hresult & 0xFFFFFFFF)}); "
                    "register it with: vxregsvr /i PREFIX/lib/libvxmt60.so"
                ) from None
        return self._engine

    def lance(self, code, what=None, messages=None):
        """Runs one dialog or step and returns `resultat`; `what` names a
        step that can last, shown as a stage of the progress. A list given
        as `messages` receives the texts of the messages the engine shows
        meanwhile in an unattended run, which are then not printed: the
        caller prints them, or says what they mean."""
        if what is not None:
            with progress.stage(what):
                return self.lance(code, messages=messages)
        import vexmont

        eng = self.engine
        unattended = batch_presenter()
        heard = []
        try:
            if messages is not None and unattended:
                with engine_messages(heard, (MESSAGE_LINE,)):
                    eng.lance(str(code))
                messages.extend(line[len(MESSAGE_LINE):] for line in heard)
            elif is_dialog(code) and unattended:
                with engine_messages(heard, DIALOG_LINES):
                    eng.lance(str(code))
            else:
                eng.lance(str(code))
        except vexmont.ComError as e:
            _say_lines(heard)
            if e.hresult & 0xFFFFFFFF == E_NOTIMPL:
                raise EngineUnavailable(e.description or f"command {code} is not available in this engine") from None
            raise EngineFailure(f"the engine failed at command {code}: {e.description}") from None
        result = eng.resultat
        if messages is None:
            # Unattended, every dialog is confirmed: one that still ends
            # otherwise, having said why, was refused, not cancelled.
            if result != 1 and any(line.startswith(MESSAGE_LINE) or
                                   (line.startswith(DIALOG_LINE) and line.endswith(REFUSED)) for line in heard):
                raise DialogRefused(_refused_dialog(code, heard))
            _say_lines(heard)
        return result

    def text(self, number, fallback):
        return engine_text(self.settings, number, fallback)


class DialogRefused(HostError):
    """An unattended dialog did not accept the choices stored for it."""


def is_dialog(code):
    """Dialog codes are the multiples of ten below the progress codes, 191
    and 9999; the others are steps."""
    code = int(code)
    return (code % 10 == 0 and 0 < code < 1000) or code in (191, 9999)


def batch_presenter(environ=os.environ):
    """Whether the engine's dialogs run unattended, confirmed with their
    stored choices (its presenter's choice: VEXMONT_UI, else windows where
    there is a display)."""
    choice = environ.get("VEXMONT_UI")
    if choice:
        return choice == "batch"
    return not any(environ.get(v) for v in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"))


# How the engine's unattended presenter reports a message shown outside a
# dialog, and a dialog it could not confirm with the messages it showed
# then, one line each on standard error.
MESSAGE_LINE = "vexmont: message: "
DIALOG_LINE = "vexmont: the dialog "
SHOWN_LINE = "vexmont:   message shown: "
DIALOG_LINES = (MESSAGE_LINE, DIALOG_LINE, SHOWN_LINE)
REFUSED = ("was cancelled: it stayed open when confirmed", "is disabled")

# The settings section of each dialog, where its stored choices are.
DIALOG_SECTIONS = {
    30: "contourmnt", 40: "epurer", 50: "joint3d", 60: "pol2d3d", 70: "verifdessin", 80: "stats", 90: "acis",
    100: "triangulation", 120: "controlemnt", 130: "pthautbas", 140: "intermnt", 150: "volumes",
    160: "projection", 170: "cubatures", 180: "courbes", 190: "coloration", 191: "coloration2", 200: "fpentes",
    210: "cotapentes", 220: "idpoint", 230: "courbes\\cotations", 240: "ecoulement", 250: "inonde",
    260: "insercoupe", 270: "mailles", 280: "zminmax", 290: "options", 300: "reposition", 310: "exportmnt",
    9999: "selectionmnt",
}


def _refused_dialog(code, heard):
    """What the host says of a dialog that its stored choices did not
    satisfy: the dialog, what it said of them, and where to change them."""
    dialog = next((line for line in heard if line.startswith(DIALOG_LINE) and line.endswith(REFUSED)), None)
    if dialog is None:
        # Stopped before its window opened, with a message of the engine.
        said = [line[len(MESSAGE_LINE):] for line in heard if line.startswith(MESSAGE_LINE)]
        return f"{' '.join(said)} The drawing is unchanged."
    caption = dialog[len(DIALOG_LINE):].split(" (frm", 1)[0].strip().strip('"').strip()
    said = [line[len(SHOWN_LINE):] for line in heard if line.startswith(SHOWN_LINE)]
    _say_lines([line for line in heard if line.startswith(MESSAGE_LINE)])
    why = f" ({' '.join(_quoted(t) for t in said)})" if said else ""
    section = DIALOG_SECTIONS.get(int(code))
    if section:
        import shlex

        section = shlex.quote(section)
    where = (f'change them with "vexmont settings {section} --set NAME=VALUE" (see them with "vexmont settings '
             f'{section}"), or ' if section else "")
    return (f'the dialog "{caption}" does not accept its stored choices{why}: {where}'
            "run without --batch to answer the dialog in its window; the drawing is unchanged")


def _quoted(text):
    return f'"{text}"'


def _say_lines(lines):
    for line in lines:
        print(line, file=sys.stderr)


@contextmanager
def engine_messages(into, kinds):
    """Standard error, at the file level where the engine writes, passes
    through a pipe for the time of the block: the lines that start with
    one of `kinds` are kept (appended to `into`, without their line end),
    everything else goes on to the terminal as it comes, the progress's
    partial lines too."""
    kinds = tuple(k.encode() for k in kinds)
    try:
        sys.stderr.flush()
        saved = os.dup(2)
    except (OSError, ValueError, AttributeError):
        yield into  # no standard error to read: nothing is kept
        return
    read_end, write_end = os.pipe()
    os.dup2(write_end, 2)
    os.close(write_end)
    held = []

    def kept(line):
        return line.startswith(kinds)

    def may_be_kept(start):
        return any(k.startswith(start) for k in kinds)

    def forward():
        line = b""  # the start of a line that may still be kept
        passing = False  # the current line is not kept: it goes on as it comes
        while chunk := os.read(read_end, 65536):
            i = 0
            while i < len(chunk):
                nl = chunk.find(b"\n", i)
                stop = len(chunk) if nl < 0 else nl + 1
                piece, i = chunk[i:stop], stop
                if passing:
                    _write_all(saved, piece)
                    passing = nl < 0
                    continue
                line += piece
                if kept(line):
                    if nl >= 0:
                        held.append(line[:-1])
                        line = b""
                elif nl >= 0 or not may_be_kept(line):
                    _write_all(saved, line)
                    passing, line = nl < 0, b""
        if kept(line):
            held.append(line)
        elif line:
            _write_all(saved, line)

    reader = threading.Thread(target=forward, name="engine-messages", daemon=True)
    reader.start()
    try:
        yield into
    finally:
        try:
            sys.stderr.flush()
        except (OSError, ValueError, AttributeError):
            pass
        os.dup2(saved, 2)  # the pipe's last writer closes: the reader ends
        # (unless a program the engine started keeps it open: it is left
        # to read on its own then)
        reader.join(timeout=5)
        if not reader.is_alive():
            os.close(read_end)
            os.close(saved)
        into.extend(line.decode("utf-8", "replace").rstrip("\r") for line in held)


def _write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def _points_array(*parts):
    arrays = [np.asarray(p, dtype=np.float64).reshape(-1, 3) for p in parts if len(p)]
    return np.vstack(arrays) if arrays else np.zeros((0, 3))


def _flat(points):
    return np.ascontiguousarray(np.asarray(points, dtype=np.float64).reshape(-1))


def _drawing_name(path):
    """The drawing's name as the engine takes it: the path without extension."""
    path = Path(path).resolve()
    return str(path.with_suffix("")) if path.suffix else str(path)


# --- triangulation ----------------------------------------------------------


@dataclass
class TriangulationResult:
    triangles: int
    layer: str
    points: int
    break_lines: int
    outline: str | None
    holes: int
    log: Path
    saved: Path
    backup: Path | None
    erased: int = 0
    zmin: float = 0.0  # the model's altitude range and plan area
    zmax: float = 0.0
    area: float = 0.0
    read: str = ""  # what was read, for the summary
    left_out: int = 0  # points outside --z-range
    suspicious: int = 0  # points far from their neighbours' altitude


def on_layer(drawing, name):
    """How many entities of the model space are on this layer."""
    folded = name.strip().casefold()
    return count_on_layer(drawing, name) + sum(1 for e in drawing.msp if e.dxf.layer.casefold() == folded)


def check_layer_free(drawing, layers, empties, existing, what, option_hint="--replace or --append"):
    """A command that draws on layers that already hold entities, with
    settings that do not empty them, stops: a re-run would draw a second copy
    over the first. `existing` is "replace" (empty them), "append" (keep
    both) or None. Returns the layers to empty."""
    if empties or existing == "replace":
        return list(layers)
    if existing == "append":
        return []
    taken = [(name, on_layer(drawing, name)) for name in layers]
    taken = [(n, c) for n, c in taken if c]
    if taken:
        listed = ", ".join(f"{n} ({c} entities)" for n, c in taken)
        raise HostError(
            f"{what} would be drawn over what is already there: layer {listed}, and the settings do not empty it; "
            f"run again with --replace to empty it first, or --append to keep both")
    return []


OUTLINE_HULL, OUTLINE_DIG = 31, 32


def _dug_outline(session, points, max_edge):
    """The convex hull of the points dug inwards to `max_edge` by the
    outline command's steps, as a closed polyline."""
    from .drawing import Polyline

    if not (math.isfinite(max_edge) and max_edge > 0):
        raise HostError(f"--max-edge {max_edge:g}: the length must be a positive number")
    eng = session.engine
    eng.AXPoints = _flat(points)
    session.lance(OUTLINE_HULL)
    eng.AXData = [float(max_edge)]
    if session.lance(OUTLINE_DIG) != 1:
        raise HostError("the outline dug to --max-edge is not a valid polygon; try a larger length")
    ring = np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3)
    if len(ring) > 1 and np.array_equal(ring[0], ring[-1]):
        ring = ring[:-1]
    return Polyline("max-edge", "", "3d", True, ring)


def altitude_outliers(points, neighbours=8, factor=10.0):
    """The points whose altitude is far from their neighbours' (a point
    recorded at z = 0 among points at 300 m): more than `factor` times the
    typical gap between a point and the median of its nearest neighbours,
    and more than a thousandth of the altitude range. Returns their indices."""
    pts = np.asarray(points, dtype=np.float64)
    n = len(pts)
    if n < neighbours + 2:
        return np.zeros(0, dtype=np.int64)
    from scipy.spatial import cKDTree

    tree = cKDTree(pts[:, :2])
    _, idx = tree.query(pts[:, :2], k=neighbours + 1)
    around = np.median(pts[idx[:, 1:], 2], axis=1)
    gap = np.abs(pts[:, 2] - around)
    typical = float(np.median(gap))
    span = float(np.ptp(pts[:, 2]))
    limit = max(factor * typical, 1e-3 * span, 1e-9)
    return np.flatnonzero(gap > limit)


def _stamp(path):
    try:
        st = path.stat()
    except FileNotFoundError:
        return None
    return (st.st_mtime_ns, st.st_size, st.st_ino)


def parse_hole(text):
    """A hole position "X,Y" (or "X,Y,Z")."""
    parts = [p.strip() for p in text.split(",")]
    try:
        values = [float(p) for p in parts]
    except ValueError:
        values = []
    if len(values) not in (2, 3) or not all(math.isfinite(v) for v in values):
        raise HostError(f"{text!r} is not a position: write it as X,Y")
    return values + [0.0] * (3 - len(values))


def _outline(drawing, handle, layer):
    if handle:
        return drawing.polyline(handle)
    if layer:
        closed = [p for p in drawing.polylines([layer]) if p.closed]
        if len(closed) == 1:
            return closed[0]
        if not closed:
            raise HostError(f"layer {layer} holds no closed polyline to use as the outline")
        handles = ", ".join(p.handle for p in closed)
        raise HostError(f"layer {layer} holds {len(closed)} closed polylines ({handles}): name one with --outline HANDLE")
    return None


def _report_unknown_layers(session, drawing, layers, what):
    """A layer filter that found nothing and names layers the drawing does
    not have (a typing mistake, most often) is said, with the layers there
    are."""
    if not layers:
        return
    names = [l.name for l in drawing.layers()]
    known = {n.casefold() for n in names}
    unknown = [name for name in layers if name != "*" and name.casefold() not in known]
    if unknown:
        there = ", ".join(sorted(names, key=str.casefold))
        session.report(f"the {what} layer filter names layers the drawing does not have: {', '.join(unknown)} "
                       f"(its layers: {there})")


def triangulate(path, *, outline=None, outline_layer=None, holes=(), hole_layer=None, output=None, session=None,
                existing=None, z_range=None, contour_layers=(), max_edge=None):
    """Builds the terrain model of a drawing and draws its triangles.

    `outline` is the handle of the polyline that bounds the model and
    `outline_layer` a layer holding it; `holes` are X,Y positions, one inside
    each hole, and `hole_layer` a layer of points marking them. They are used
    when the triangulation settings ask for an outline and for holes.

    `existing` says what to do with faces already on the model's layer when
    the settings do not empty it ("replace", "append", or stop); `z_range`
    (low, high) leaves out points outside it; `contour_layers` are layers of
    lines derived from a model (contours drawn by this program), never read
    as break lines. `max_edge` bounds the model by the outline of its points
    dug inwards until no edge longer than it can be dug (the outline
    command's steps), so that no long thin triangle bridges a concavity."""
    session = session or Session()
    drawing = read_drawing(path, bulk=True)
    target = Path(output) if output else drawing.path

    # What the user picks in a CAD program is checked before the dialog, so
    # that a wrong handle or layer costs nothing.
    outline_line = _outline(drawing, outline, outline_layer)
    hole_points = _points_array([parse_hole(h) for h in holes] if holes else [])
    if hole_layer:
        marked = _points_array(drawing.points([hole_layer]), drawing.block_points([hole_layer]))
        if not len(marked):
            raise HostError(f"layer {hole_layer} holds no point to mark a hole")
        hole_points = _points_array(hole_points, marked)

    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(TRIANGULATION_DIALOG) != 1:
        raise Cancelled("triangulation cancelled; the drawing is unchanged")
    s = session.settings.section("triangulation")

    use_points = s.flag("cbSelPoints")
    use_breaks = s.flag("cbSelRup")
    use_outline = s.flag("cbUseCont")
    use_holes = use_breaks and s.flag("cbUseTrous")  # the dialog offers holes only with break lines
    layer = s.text("edCalqTri").strip()
    if not layer:
        raise HostError("the triangulation settings name no layer for the triangles (edCalqTri)")

    points = np.zeros((0, 3))
    if use_points:
        layers = split_layer_list(s.text("edCalqPoints")) if s.flag("cbFiltCalqPoints") else None
        if layers == []:
            session.report("the point layer filter names no layer: points of every layer are used")
            layers = None
        if s.flag("blocs"):
            points = drawing.block_points(layers)
        elif s.flag("pointsblocs"):
            points = _points_array(drawing.points(layers), drawing.block_points(layers))
        else:
            points = drawing.points(layers)
        if not len(points):
            _report_unknown_layers(session, drawing, layers, "point")
        if hole_layer and len(points):
            # The points that mark the holes are no survey points.
            marks = _points_array(drawing.points([hole_layer]), drawing.block_points([hole_layer]))
            if len(marks):
                marked = {tuple(m) for m in marks.tolist()}
                keep = np.array([tuple(p) not in marked for p in points.tolist()], dtype=bool)
                if not keep.all():
                    session.report(f"{int((~keep).sum())} hole marks of layer {hole_layer} are not used as survey points")
                points = points[keep]

    left_out = 0
    if z_range is not None and len(points):
        low, high = z_range
        inside = (points[:, 2] >= low) & (points[:, 2] <= high)
        left_out = int((~inside).sum())
        if left_out:
            session.report(f"{left_out} points outside the altitudes {low:g} to {high:g} are left out")
        points = points[inside]

    break_lines = []
    if use_breaks:
        layers = split_layer_list(s.text("edCalqRup")) if s.flag("cbFiltCalqRup") else None
        if layers == []:
            session.report("the break-line layer filter names no layer: 3D polylines of every layer are used")
            layers = None
        skip = outline_line.handle if outline_line is not None else None
        derived = {name.casefold() for name in contour_layers}
        # 3D polylines, and flat polylines with an elevation (digitised
        # contours): but not the contour lines drawn from a model.
        for p in drawing.polylines(layers):
            if p.handle == skip or not len(p.points):
                continue
            if p.kind != "3d" and p.layer.casefold() in derived:
                continue
            break_lines.append(p)
        if not break_lines:
            _report_unknown_layers(session, drawing, layers, "break-line")
        flat = sum(1 for p in break_lines if p.kind != "3d")
        if flat:
            session.report(f"{flat} 2D polylines are used as break lines at their elevation")

    if not len(points) and not break_lines:
        looked = []
        if use_points:
            what = "block references" if s.flag("blocs") else "POINTs and block references" if s.flag("pointsblocs") else "POINTs"
            where = s.text("edCalqPoints").strip() if s.flag("cbFiltCalqPoints") else "every layer"
            looked.append(f"{what} on {where}")
        if use_breaks:
            where = s.text("edCalqRup").strip() if s.flag("cbFiltCalqRup") else "every layer"
            looked.append(f"polylines on {where}")
        existing_layers = ", ".join(sorted((l.name for l in drawing.layers()), key=str.casefold))
        raise HostError(
            f"{drawing.path}: the drawing holds nothing to triangulate with the current settings "
            f"(looked for {' and '.join(looked) or 'nothing: the settings use neither points nor break lines'}; "
            f"the drawing's layers: {existing_layers})")

    zs = [points[:, 2]] if len(points) else []
    zs += [line.points[:, 2] for line in break_lines]
    allz = np.concatenate(zs)
    vertices = sum(len(line.points) for line in break_lines)
    if len(allz) > 2 and np.ptp(allz) == 0:
        session.report(f"every point is at the altitude {allz[0]:g}: the model will be flat")
    suspicious = altitude_outliers(points) if len(points) else np.zeros(0, dtype=np.int64)
    if len(suspicious):
        shown = ", ".join(f"({points[i, 0]:.2f}, {points[i, 1]:.2f}, z {points[i, 2]:.2f})" for i in suspicious[:5])
        more = f" and {len(suspicious) - 5} more" if len(suspicious) > 5 else ""
        session.report(f"warning: {len(suspicious)} points are far from the altitude of their neighbours: "
                       f"{shown}{more}; check them, or leave them out with --z-range MIN,MAX")

    to_empty = check_layer_free(drawing, [layer], s.flag("cbDelCalq"), existing, "the model")

    if max_edge is not None:
        if outline_line is not None:
            raise HostError("--max-edge makes the outline from the points: give it without --outline or --outline-layer")
        if len(points) < 3:
            raise HostError("--max-edge needs at least three survey points to make the outline from")
        outline_line = _dug_outline(session, points, max_edge)
        session.report(f"the model is bounded by the outline of its points dug to {max_edge:g} "
                       f"({len(outline_line.points)} vertices)")

    if use_outline and outline_line is None:
        session.report("the settings ask for an outline but none was given (--outline): the model is not bounded")
    if not use_outline and outline_line is not None and max_edge is None:
        session.report("the outline is not used: the triangulation settings do not ask for one")
        outline_line = None
    if use_holes and not len(hole_points):
        session.report("the settings ask for holes but none was given (--hole, --hole-layer)")
    if not use_holes and len(hole_points):
        session.report("the holes are not used: the triangulation settings do not ask for them with break lines")
        hole_points = np.zeros((0, 3))

    # The run: points first, since step 113 replaces the point list that
    # the line steps add their vertices to.
    session.lance(TRI_NEW_RUN)
    if len(points):
        eng.AXPoints = _flat(points)
        session.lance(TRI_POINTS)
    for line in break_lines:
        eng.AXPoints = _flat(line.points)
        eng.AXData = [CLOSED if line.closed else OPEN]
        session.lance(TRI_BREAK_LINE)
    if outline_line is not None:
        eng.AXPoints = _flat(outline_line.points)
        eng.AXData = [CLOSED if outline_line.closed else OPEN]
        session.lance(TRI_OUTLINE)
    if len(hole_points):
        eng.AXPoints = _flat(hole_points)
        session.lance(TRI_HOLES)

    name = _drawing_name(target)
    log = Path(name + "_log.txt")
    before = _stamp(log)
    eng.AXData = [name]
    shown = []
    count = session.lance(TRI_COMPUTE, "triangulating", messages=shown)

    if count < 0:
        _say_messages(shown[:-1])
        raise EngineFailure(_refusal(session, shown[-1] if shown else None,
                                     [points, *(line.points for line in break_lines),
                                      outline_line.points if outline_line is not None else (), hole_points]))
    if count == 0:
        # The host says what the last message meant, in its own words.
        _say_messages(shown[:-1])
        # The log is written once the model is built, before the report.
        written = _stamp(log) not in (None, before)
        if written and s.flag("cbRapport"):
            raise Cancelled("the report was not confirmed: no triangle was drawn; the drawing is unchanged")
        if written:
            raise EngineFailure(
                f"no triangle is left once the outside and the holes are removed (see {log}); "
                "is the outline closed, and is every hole closed by break lines?"
            )
        raise EngineFailure(
            session.text(MSG_TOO_FEW_POINTS, "too few points, or all the points lie on one line")
            + " (engine message 704); the drawing is unchanged"
        )
    _say_messages(shown)

    corners = np.asarray(eng.AXPoints, dtype=np.float64)
    if corners.size != 9 * count:
        raise EngineFailure(f"the engine announced {count} triangles but returned {corners.size} coordinates")
    erased = sum(drawing.erase_layer(name) for name in to_empty)
    tri = corners.reshape(count, 3, 3)
    add_faces(drawing, tri, layer)
    u, v = tri[:, 1] - tri[:, 0], tri[:, 2] - tri[:, 0]
    area = float(0.5 * np.abs(u[:, 0] * v[:, 1] - u[:, 1] * v[:, 0]).sum())
    saved, backup = save_drawing(drawing, target)
    return TriangulationResult(
        triangles=count,
        layer=layer,
        points=len(points),
        break_lines=len(break_lines),
        outline=outline_line.handle if outline_line is not None else None,
        holes=len(hole_points),
        log=log,
        saved=saved,
        backup=backup,
        erased=erased,
        zmin=float(tri[:, :, 2].min()),
        zmax=float(tri[:, :, 2].max()),
        area=area,
        read=f"read {len(points)} points and {len(break_lines)} break lines ({vertices} vertices), "
             f"altitudes {allz.min():.3f} to {allz.max():.3f}",
        left_out=left_out,
        suspicious=len(suspicious),
    )


def _say_messages(texts):
    """The engine's messages as its unattended presenter prints them."""
    _say_lines(MESSAGE_LINE + text for text in texts)


MSG_COORDINATE_RANGE = 716
# The largest coordinate the engine triangulates, in absolute value.
MAX_COORDINATE = 1e9


def _message_number(session, text):
    """The number of the engine's text that reads `text` (None if none does)."""
    try:
        texts = load_texts(language_file(session.settings))
    except (OSError, HostError):
        return None
    flat = " ".join(text.split())
    return next((n for n, t in texts.items() if " ".join(t.split()) == flat), None)


def _refusal(session, shown, inputs):
    """What the host says when step 116 refuses to build the model: the
    message the engine showed, by its number; without one (the user read it
    in its window), what the inputs tell of it."""
    far = _beyond_range(inputs)
    where = f"; the first point beyond: {far}" if far else ""
    if shown:
        number = _message_number(session, shown)
        tail = f" (engine message {number})" if number else ""
        return f"{shown}{tail}{where if number == MSG_COORDINATE_RANGE else ''}; the drawing is unchanged"
    if far:
        text = session.text(MSG_COORDINATE_RANGE, "some coordinates exceed 1e9 in absolute value")
        return f"{text} (engine message {MSG_COORDINATE_RANGE}){where}; the drawing is unchanged"
    return "the engine refused to build the model (see the message it showed); the drawing is unchanged"


def _beyond_range(inputs):
    """The first point of the inputs with a coordinate beyond the engine's
    range, as text; None when they are all in range."""
    for part in inputs:
        pts = np.asarray(part, dtype=np.float64).reshape(-1, 3)
        bad = np.flatnonzero((np.abs(pts) > MAX_COORDINATE).any(axis=1))
        if len(bad):
            return "x {:.10g}, y {:.10g}, z {:.10g}".format(*pts[bad[0]])
    return None


# --- contour lines ----------------------------------------------------------


@dataclass
class OrderResult:
    order: int  # 1 to 5
    interval: float
    layer: str
    lines: int


@dataclass
class ContourResult:
    model: str
    faces_layer: str
    faces: int
    entity: str
    orders: list = field(default_factory=list)
    saved: Path | None = None
    backup: Path | None = None

    @property
    def lines(self):
        return sum(o.lines for o in self.orders)


def contour_entity(courbes):
    """How the stored contour settings ask the lines to be drawn: "plain",
    "engine" (smoothed by the engine, drawn plain), "fit" (a curve through the
    vertices), "bspline" (a spline the vertices frame) or "spline" (SPLINE
    entities)."""
    if courbes.flag("entspl"):
        return "spline"
    if courbes.flag("entpollis"):
        if courbes.flag("liint"):
            return "engine"
        if courbes.flag("lispl"):
            return "bspline"
        return "fit"
    return "plain"


def _draw_contour(drawing, line, order, entity, density):
    closed = is_closed(line)
    if entity == "spline":
        drawing.add_spline(line, order.layer, order.colour, order.width)
        return
    if entity == "fit":
        line = fit_through(line)
    elif entity == "bspline":
        line = bspline(line, density)
    if closed and len(line) > 3:
        line = line[:-1]
    drawing.add_polyline(line, order.layer, order.colour, order.width, closed=closed, kind="lw")


def contours(path, *, faces_layer=None, output=None, session=None, existing=None):
    """Draws the contour lines of the terrain model held by a layer of 3D
    faces, with the contour model and options of the contour dialog."""
    session = session or Session()
    drawing = read_drawing(path, bulk=True)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()

    if faces_layer is None:
        if session.lance(MODEL_SELECTION_DIALOG) != 1:
            raise Cancelled("model selection cancelled; the drawing is unchanged")
        selection = session.settings.section("selectionmnt")
        faces_layer = selection.text("calque1").strip()
        if not faces_layer:
            raise HostError("the model selection names no layer (calque1)")
        if selection.flag("selec"):
            session.report(f"every 3D face of layer {faces_layer} is used")
    triangles = face_triangles(drawing, [faces_layer])
    if not len(triangles):
        raise HostError(f"layer {faces_layer} holds no 3D face: build the model first (vexmont triangulate)")

    eng.AXPoints = _flat(triangles)
    # The dialog loads the model into the command's working state, whichever
    # button closes it; step 183 releases it whatever happens next. Its own
    # failure is reported only when nothing failed before.
    try:
        if session.lance(CONTOUR_DIALOG) != 1:
            raise Cancelled("contour lines cancelled; the drawing is unchanged")
        courbes = session.settings.section("courbes")
        model = session.settings.contour_model(courbes.text("modele"))
        entity = contour_entity(courbes)
        density = courbes.integer("lidens", 8)
        result = ContourResult(model.name, faces_layer, on_layer(drawing, faces_layer), entity)
        active = [(k, o) for k, o in enumerate(model.orders, 1) if o.active]
        if not active:
            raise HostError(f"the contour model {model.name!r} has no active order")
        for name in check_layer_free(drawing, list(dict.fromkeys(o.layer for _, o in active)),
                                     courbes.flag("effcalq"), existing, "the contour lines"):
            drawing.erase_layer(name)
        for number, order in active:
            if order.interval <= 0:
                session.report(f"order {number} of model {model.name!r} has no interval and is skipped")
                continue
            eng.AXData = [float(order.interval)]
            session.lance(CONTOUR_LEVELS)
            drawn = 0
            with progress.counting(f"contours at {order.interval:g}", unit=" lines") as bar:
                while session.lance(CONTOUR_NEXT) == 1:
                    _draw_contour(drawing, np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3), order, entity,
                                  density)
                    drawn += 1
                    bar.update()
            result.orders.append(OrderResult(number, order.interval, order.layer, drawn))
    except BaseException:
        try:
            session.lance(CONTOUR_RELEASE)
        except HostError:
            pass
        raise
    session.lance(CONTOUR_RELEASE)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def ui_choice(batch=False, answers=None, environ=os.environ):
    """The VEXMONT_UI value for the dialogs: "batch" (the stored settings),
    "script:FILE" (scripted answers), or real windows. Without a display and
    without a choice the stored settings are used; returns (choice, note)."""
    if batch:
        return "batch", None
    if answers:
        return "script:" + str(Path(answers).resolve()), None
    if environ.get("VEXMONT_UI"):
        return environ["VEXMONT_UI"], None
    if environ.get("DISPLAY") or environ.get("WAYLAND_DISPLAY"):
        return "qt", None
    return "batch", "no display: the dialogs are confirmed with the stored settings, as with --batch"
