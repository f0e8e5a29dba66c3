"""Large drawings: survey points and 3D faces kept as the file holds them.

A survey of a hundred thousand points becomes a model of two hundred
thousand faces; ezdxf makes a Python object of each, which takes far longer
than the engine. `BulkDrawing` lets the native scanner find the POINT and
3DFACE entities of the model space, keeps their text as it is (and their
coordinates as arrays), and gives ezdxf only the rest of the drawing. New
faces are written as text at save time, after the entities ezdxf writes.

A command that only looks at the drawing (the picture) also has the flat
polylines kept as text, with their vertices as one array: the contours of
such a survey are thousands of lines of millions of vertices.

Where the native module is missing, or the drawing is not one it reads
(binary DXF, before R2007), `BulkDrawing.open` returns a plain `Drawing`;
the helpers below work with both.
"""

import io
import re
from pathlib import Path

import numpy as np

from . import progress
from .colours import to_dxf
from .drawing import Drawing, Face, Layer, Polyline, _layer_of, lineweight_of

try:
    from _vexmont_exchange import format_dxf_faces, format_dxf_polyline, scan_dxf_entities
except ImportError:  # the Python host still works, at ezdxf's pace
    scan_dxf_entities = format_dxf_faces = format_dxf_polyline = None

POINT, FACE, LINE = 1, 2, 3
_ENTITIES = re.compile(rb"(?m)^[ \t]*0\r?\nSECTION\r?\n[ \t]*2\r?\nENTITIES\r?\n")
_ENDSEC = re.compile(rb"(?m)^[ \t]*0\r?\nENDSEC\r?$")
_ACADVER = re.compile(rb"\$ACADVER\r?\n[ \t]*1\r?\n[ \t]*(AC\d{4})")
_ENTITIES_TEXT = re.compile(r"(?m)^[ \t]*0\r?\nSECTION\r?\n[ \t]*2\r?\nENTITIES\r?\n")
_ENDSEC_TEXT = re.compile(r"(?m)^[ \t]*0\r?\nENDSEC\r?$")


class _KeptLines:
    """The flat polylines a BulkDrawing keeps as text, in file order: the
    vertices of line k are xy[offsets[k]:offsets[k + 1]]."""

    def __init__(self, offsets, xy, flags, elevation, width, lineweight, handles):
        self.offsets, self.xy, self.flags = offsets, xy, flags
        self.elevation, self.width, self.lineweight, self.handles = elevation, width, lineweight, list(handles)

    def vertices(self, k):
        return self.xy[self.offsets[k]:self.offsets[k + 1]]


def _section_end(data, start):
    """Where the "0 / ENDSEC" pair that closes the section begun before
    `start` lies, as a match of _ENDSEC, or None. The word is looked for
    with bytes.find, and the regular expression only tried where it is: run
    over the whole section it takes seconds on a large drawing."""
    at = start
    while True:
        at = data.find(b"ENDSEC", at)
        if at < 0:
            return None
        line = data.rfind(b"\n", start, at - 1) + 1 if at > start else start
        found = _ENDSEC.match(data, max(line, start), at + 8)
        if found is not None and data[at - 1:at] == b"\n":
            return found
        at += 6


def _runs(spans):
    """Adjacent spans (n, 2) joined into runs."""
    if not len(spans):
        return spans
    breaks = np.flatnonzero(spans[1:, 0] != spans[:-1, 1]) + 1
    starts = np.concatenate([[0], breaks])
    ends = np.concatenate([breaks - 1, [len(spans) - 1]])
    return np.column_stack([spans[starts, 0], spans[ends, 1]])


class BulkDrawing(Drawing):
    """A drawing whose points and faces stay out of ezdxf."""

    @classmethod
    def open(cls, path, lines=False):
        """The drawing; with `lines`, its plain flat polylines are kept as
        text too (they can be read and erased, not edited)."""
        path = Path(path)
        if scan_dxf_entities is None or not path.is_file():
            return Drawing.open(path)
        try:
            data = path.read_bytes()
        except OSError:
            return Drawing.open(path)  # which says why
        version = _ACADVER.search(data, 0, 200_000)
        found = _ENTITIES.search(data)
        # Before R2007 the text's encoding is the drawing's code page.
        if version is None or version.group(1) < b"AC1021" or found is None:
            return Drawing.open(path)
        end = _section_end(data, found.end())
        if end is None:
            return Drawing.open(path)
        try:
            scanned = scan_dxf_entities(data, found.end(), end.start(), polylines=bool(lines))
        except ValueError:
            return Drawing.open(path)
        kinds, spans, layer_of, names, coords, colours, used = scanned[:7]
        if not len(kinds):
            return Drawing.open(path)
        runs = _runs(spans)
        cuts = np.concatenate([[0], runs.ravel(), [len(data)]]).reshape(-1, 2)
        rest = b"".join(data[a:b] for a, b in cuts)
        try:
            import ezdxf

            doc = ezdxf.read(io.StringIO(rest.decode("utf-8")))
        except Exception:  # anything ezdxf does not take from the part is read whole, and reported from there
            return Drawing.open(path)
        drawing = cls(doc, path)
        drawing._data = data
        drawing._spans = spans
        drawing._kinds = kinds
        drawing._layer_of = layer_of
        drawing._names = list(names)
        drawing._coords = coords
        drawing._colours = colours
        drawing._used = list(used)
        drawing._alive = np.ones(len(kinds), dtype=bool)
        drawing._new = []  # (layer, dxf colour, corners (n, 3, 3))
        drawing._lines = []  # flat polylines: (layer, dxf colour, width, closed, xy (n, 2), elevation, lineweight)
        drawing._kept_lines = _KeptLines(*scanned[7]) if lines else None
        if lines and (kinds == LINE).any():
            # A dashed layer is drawn dashed by the full reader only.
            for k in np.unique(layer_of[kinds == LINE]):
                name = drawing._names[int(k)]
                layer = doc.layers.get(name) if name in doc.layers else None
                linetype = layer.dxf.get("linetype", "Continuous") if layer is not None else "Continuous"
                if linetype.casefold() not in ("continuous", "bylayer"):
                    return cls.open(path, lines=False)
        return drawing

    # --- reading ---------------------------------------------------------

    def _mask(self, kind, layers):
        mask = self._alive & (self._kinds == kind)
        if layers is not None:
            wanted = {n.strip().casefold() for n in layers}
            ids = [k for k, n in enumerate(self._names) if n.strip().casefold() in wanted]
            mask &= np.isin(self._layer_of, ids)
        return mask

    def points(self, layers=None):
        raw = self._coords[self._mask(POINT, layers), :3]
        other = super().points(layers)
        return np.vstack([raw, other]) if len(other) else raw.copy()

    def polylines(self, layers=None, kinds=("3d", "2d", "lw")):
        kept = []
        if self._kept_lines is not None and "lw" in kinds:
            mask = self._mask(LINE, layers)
            rows = np.flatnonzero(mask[self._kinds == LINE])
            k = self._kept_lines
            names = self._layer_of[self._kinds == LINE]
            for row in rows:
                xy = k.vertices(row)
                xyz = np.column_stack([xy, np.full(len(xy), k.elevation[row])])
                kept.append(Polyline(k.handles[row], self._names[names[row]], "lw", bool(k.flags[row] & 1), xyz))
        return kept + super().polylines(layers, kinds)

    def polyline(self, handle):
        k = self._kept_lines
        if k is not None:
            wanted = handle.strip().upper()
            alive = self._alive[self._kinds == LINE]
            for row, h in enumerate(k.handles):
                if h.upper() == wanted and alive[row]:
                    names = self._layer_of[self._kinds == LINE]
                    xy = k.vertices(row)
                    xyz = np.column_stack([xy, np.full(len(xy), k.elevation[row])])
                    return Polyline(h, self._names[names[row]], "lw", bool(k.flags[row] & 1), xyz)
        return super().polyline(handle)

    def raw_corners(self, layers=None):
        """The corners (n, 4, 3) of the faces kept as text, and of the new ones."""
        parts = [self._coords[self._mask(FACE, layers)].reshape(-1, 4, 3)]
        on = (lambda n: True) if layers is None else (lambda n: n.casefold() in {x.strip().casefold() for x in layers})
        for layer, _, corners in self._new:
            if on(layer):
                parts.append(np.concatenate([corners, corners[:, 2:3]], axis=1))
        return np.concatenate(parts)

    def faces(self, layers=None):
        raw = [Face("", self._names[i], c) for i, c in
               zip(self._layer_of[self._mask(FACE, layers)], self._coords[self._mask(FACE, layers)].reshape(-1, 4, 3))]
        return raw + super().faces(layers)

    def layers(self):
        # As Drawing.layers: the table, then the names entities use, in the
        # order they first appear in the file (and those of new entities).
        found = []
        for layer in self.doc.layers:
            found.append(Layer(layer.dxf.name, abs(layer.dxf.color) or 7, layer.is_on(), layer.is_frozen()))
        known = {layer.name.casefold() for layer in found}
        # A record of an unknown type in a damaged file has no layer.
        for name in self._used + [n for n in map(_layer_of, self.msp) if n is not None]:
            if name.casefold() not in known:
                known.add(name.casefold())
                found.append(Layer(name, 7, True, False))
        return found

    def count_on_layer(self, name):
        """How many of the entities kept as text (and new faces) are on the layer."""
        folded = name.strip().casefold()
        ids = [k for k, n in enumerate(self._names) if n.strip().casefold() == folded]
        new = sum(len(c) for layer, _, c in self._new if layer.casefold() == folded)
        new += sum(1 for line in self._lines if line[0].casefold() == folded)
        return int((self._alive & np.isin(self._layer_of, ids)).sum()) + new

    # --- writing ---------------------------------------------------------

    def erase_layer(self, name):
        folded = name.strip().casefold()
        ids = [k for k, n in enumerate(self._names) if n.strip().casefold() == folded]
        doomed = self._alive & np.isin(self._layer_of, ids)
        self._alive &= ~doomed
        new = [item for item in self._new if item[0].casefold() == folded]
        self._new = [item for item in self._new if item[0].casefold() != folded]
        lines = sum(1 for line in self._lines if line[0].casefold() == folded)
        self._lines = [line for line in self._lines if line[0].casefold() != folded]
        return super().erase_layer(name) + int(doomed.sum()) + sum(len(c) for _, _, c in new) + lines

    def add_polyline(self, points, layer, colour=0, width=0.0, closed=False, kind="lw"):
        """As Drawing.add_polyline; flat polylines are written as text at save."""
        if kind != "lw" or format_dxf_polyline is None:
            return super().add_polyline(points, layer, colour, width, closed, kind)
        pts = np.asarray(points, dtype=np.float64).reshape(-1, 3)
        z = float(pts[0, 2]) if len(pts) else 0.0
        if len(pts) and np.any(np.abs(pts[:, 2] - z) > 1e-9):
            raise ValueError("a flat polyline needs all its vertices at one altitude")
        if not (np.isfinite(pts).all() and np.isfinite(width)):
            raise ValueError("a polyline vertex or width is not a finite number")
        # The width is drawn as a lineweight, as Drawing.add_polyline does.
        dxf, weight = self.look(layer, colour, lineweight_of(width))
        self._lines.append((layer, dxf, 0.0, bool(closed), np.ascontiguousarray(pts[:, :2]), z, weight))
        return None

    def add_face(self, corners, layer, colour=0, own_colour=False):
        self.add_faces(np.asarray(corners, dtype=np.float64).reshape(1, 3, 3), layer, colour, own_colour)

    def add_faces(self, corners, layer, colour=0, own_colour=False):
        c = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
        if not np.isfinite(c).all():
            raise ValueError("a face corner is not a finite number")
        dxf, _ = self.look(layer, colour, own_colour=own_colour)
        self._new.append((layer, dxf, c))

    def _kept_bounds(self):
        """The lowest and highest corners (as rows of an (n, 3) array) of what
        is written as text: the points and faces kept, the new faces and
        flat polylines."""
        alive = self._alive
        parts = [self._coords[alive & (self._kinds == POINT), :3],
                 self._coords[alive & (self._kinds == FACE)].reshape(-1, 3)]
        parts += [corners.reshape(-1, 3) for _, _, corners in self._new]
        rows = [r for p in parts if len(p) for r in (p.min(axis=0), p.max(axis=0))]
        drawn = [line for line in self._lines if len(line[4])]
        if drawn:
            xy = np.concatenate([line[4] for line in drawn])
            z = np.array([line[5] for line in drawn])
            rows += [np.append(xy.min(axis=0), z.min()), np.append(xy.max(axis=0), z.max())]
        return np.asarray(rows, dtype=np.float64).reshape(-1, 3)

    def _write(self, out):
        # The new faces' handles first, so that the header's handle seed
        # that ezdxf writes lies above them.
        handles = self.doc.entitydb.handles
        named = []
        for layer, colour, corners in self._new:
            first = int(str(handles), 16)
            handles.reset("%X" % (first + len(corners)))
            named.append((layer, colour, corners, first))
        first_line = int(str(handles), 16)
        handles.reset("%X" % (first_line + len(self._lines)))
        self.update_extents(self._kept_bounds())
        buffer = io.StringIO()
        self.doc.write(buffer)
        text = buffer.getvalue()
        section = _ENTITIES_TEXT.search(text)
        end = _ENDSEC_TEXT.search(text, section.end()) if section else None
        if end is None:
            raise ValueError("ezdxf wrote no ENTITIES section")
        out.write(text[:end.start()])
        put = _byte_writer(out)
        kept = _runs(self._spans[self._alive])
        for a, b in kept:
            put(self._data[a:b])
        owner = self.msp.layout_key
        for layer, colour, corners, ids in named:
            _write_faces(out, put, owner, layer, colour, corners, ids)
        batch = []
        for k, (layer, colour, width, closed, xy, z, weight) in enumerate(self._lines):
            batch.append(format_dxf_polyline(xy, first_line + k, owner, layer, colour, closed, width, z,
                                             lineweight=weight))
            if len(batch) >= 2000:
                put(b"".join(batch))
                batch.clear()
        put(b"".join(batch))
        out.write(text[end.start():])


def _byte_writer(out):
    """Writes UTF-8 text given as bytes into `out`: straight into its
    buffer when `out` encodes in UTF-8 (the kept entities and new ones are
    not decoded only to be encoded again), else decoded."""
    import codecs

    raw = getattr(out, "buffer", None)
    try:
        utf8 = codecs.lookup(out.encoding or "").name == "utf-8"
    except (LookupError, AttributeError, TypeError):
        utf8 = False
    if raw is None or not utf8:
        return lambda data: out.write(data.decode("utf-8"))

    def put(data):
        out.flush()
        raw.write(data)

    return put


def _write_faces(out, put, owner, layer, colour, corners, first):
    if format_dxf_faces is not None:
        put(format_dxf_faces(corners, first, owner, layer, colour))
        return
    ids = ("%X" % h for h in range(first, first + len(corners)))
    colour_tag = "" if colour == 256 else f" 62\n{colour}\n"
    head = f"330\n{owner}\n100\nAcDbEntity\n  8\n{layer}\n{colour_tag}100\nAcDbFace\n"
    tail = (" 10\n%r\n 20\n%r\n 30\n%r\n 11\n%r\n 21\n%r\n 31\n%r\n"
            " 12\n%r\n 22\n%r\n 32\n%r\n 13\n%r\n 23\n%r\n 33\n%r\n")
    rows = np.concatenate([corners, corners[:, 2:3]], axis=1).reshape(-1, 12).tolist()
    chunk = []
    for row, handle in zip(rows, ids):
        chunk.append(f"  0\n3DFACE\n  5\n{handle}\n")
        chunk.append(head)
        chunk.append(tail % tuple(row))
        if len(chunk) >= 30_000:
            out.write("".join(chunk))
            chunk.clear()
    out.write("".join(chunk))


# --- what works with both kinds of drawing -----------------------------------


def open_drawing(path, lines=False):
    return BulkDrawing.open(path, lines=lines)


def line_levels(drawing, layer):
    """The altitude of each flat polyline (LWPOLYLINE, 2D POLYLINE) of the
    layer, or None when one of them is not at one altitude."""
    levels = []
    if isinstance(drawing, BulkDrawing) and drawing._kept_lines is not None:
        rows = np.flatnonzero(drawing._mask(LINE, [layer])[drawing._kinds == LINE])
        levels = drawing._kept_lines.elevation[rows].tolist()
    for line in Drawing.polylines(drawing, [layer], kinds=("lw", "2d")):
        z = line.points[:, 2]
        if not len(z) or np.ptp(z) > 1e-9:
            return None
        levels.append(float(z[0]))
    return levels


def read_drawing(path, *, bulk=False, lines=False):
    """The drawing for a command, read as a stage of its progress: through
    the scanner with `bulk` (a command that reads points and faces and adds
    faces or flat polylines), else wholly by ezdxf (a command that edits
    entities or groups them)."""
    with progress.bulk_stage("reading the drawing"):
        return open_drawing(path, lines=lines) if bulk else Drawing.open(path)


def save_drawing(drawing, target):
    """Saves the drawing (see Drawing.save) as a stage of the progress."""
    with progress.bulk_stage("saving the drawing"):
        return drawing.save(target)


def face_triangles(drawing, layers):
    """The triangles (n, 3, 3) of the 3D faces of the layers: a face of four
    distinct corners is two (1, 2, 3 and 1, 3, 4)."""
    if isinstance(drawing, BulkDrawing):
        raw = drawing.raw_corners(layers)
        other = [f.corners for f in Drawing.faces(drawing, layers)]
        corners = np.concatenate([raw, np.asarray(other).reshape(-1, 4, 3)]) if other else raw
    else:
        corners = np.asarray([f.corners for f in drawing.faces(layers)], dtype=np.float64).reshape(-1, 4, 3)
    quad = ~(np.all(corners[:, 3] == corners[:, 2], axis=1) | np.all(corners[:, 3] == corners[:, 0], axis=1))
    first = corners[:, :3]
    second = corners[quad][:, [0, 2, 3]]
    if not len(second):
        return np.ascontiguousarray(first)
    # Each quad's second triangle follows its first, as Face.triangles gives them.
    order = np.argsort(np.concatenate([np.arange(len(corners)), np.flatnonzero(quad) + 0.5]), kind="stable")
    return np.concatenate([first, second])[order]


def add_faces(drawing, corners, layer, colour=0, own_colour=False):
    if isinstance(drawing, BulkDrawing):
        drawing.add_faces(corners, layer, colour, own_colour)
        return
    for triangle in np.asarray(corners).reshape(-1, 3, 3):
        drawing.add_face(triangle, layer, colour, own_colour)


def count_on_layer(drawing, name):
    return drawing.count_on_layer(name) if isinstance(drawing, BulkDrawing) else 0


def draw_kept(ax, drawing, shown, background, legend, fade, pixel=None, dpi=150):
    """Draws the points, faces and lines a BulkDrawing keeps as text, as the
    picture's frontend draws those it reads: faces by their edges in their
    layer's colour faded into the background, faces in a colour of their own
    filled, points as dots, the lines of each layer, colour and weight as one
    collection (a width that would vanish at `pixel`, the drawing units of a
    pixel, as a bold line, a wider one at its width); layers that are off or
    frozen are left out. `legend` (layer -> (colour, kind)) gets their
    layers. Returns the painted (layer, colour index) pairs, for the legend
    of zones."""
    from ezdxf.colors import aci2rgb
    from matplotlib.collections import PolyCollection

    if not isinstance(drawing, BulkDrawing):
        return []
    visible = {}
    for layer in drawing.doc.layers:
        visible[layer.dxf.name.casefold()] = (layer.is_on() and not layer.is_frozen(), abs(layer.dxf.color) or 7)

    dark = sum(int(background[i:i + 2], 16) for i in (1, 3, 5)) < 384

    def hexcolour(index):
        if not 0 < index < 256 or index == 7:
            return "#ffffff" if dark else "#000000"  # white on a dark ground, black on a light one
        r, g, b = aci2rgb(index)
        return f"#{r:02x}{g:02x}{b:02x}"

    def blend(colour, amount):
        a = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
        b = [int(background[i:i + 2], 16) for i in (1, 3, 5)]
        return "#" + "".join(f"{round(x + (y - x) * amount):02x}" for x, y in zip(a, b))

    painted = []
    alive = drawing._alive
    kept_lines = drawing._kept_lines
    line_rows = drawing._kinds == LINE
    for k, name in enumerate(drawing._names):
        on, layer_colour = visible.get(name.casefold(), (True, 7))
        if not on or not shown(name):
            continue
        mine = alive & (drawing._layer_of == k)
        faces = mine & (drawing._kinds == FACE)
        points = mine & (drawing._kinds == POINT)
        if faces.any():
            corners = drawing._coords[faces].reshape(-1, 4, 3)[:, :, :2]
            colours = drawing._colours[faces]
            own = (colours != 256) & (colours != 0)
            if (~own).any():
                c = blend(hexcolour(layer_colour), fade)
                _add_outline(ax, corners[~own][:, [0, 1, 2, 3, 0]], colour=c, width=0.37, zorder=0.5)
                legend.setdefault(name, (c, "faces"))
            for index in np.unique(colours[own]):
                fill = hexcolour(int(index))
                ax.add_collection(PolyCollection(corners[own & (colours == index)], facecolors=fill, edgecolors=fill,
                                                 linewidths=0.2, zorder=0))
                painted.append((name, int(index)))
        if points.any():
            xy = drawing._coords[points][:, :2]
            c = hexcolour(layer_colour)
            ax.scatter(xy[:, 0], xy[:, 1], s=2, c=c, marker=".", linewidths=0, zorder=2)
            legend.setdefault(name, (c, "points"))
        if kept_lines is not None:
            rows = np.flatnonzero(mine[line_rows])
            if len(rows):
                _draw_lines(ax, drawing, name, rows, layer_colour, hexcolour, legend, pixel, dpi)
    return painted


# The weight of a line whose lineweight is the default, in millimetres.
DEFAULT_WEIGHT = 0.25


def _draw_lines(ax, drawing, name, rows, layer_colour, hexcolour, legend, pixel, dpi):
    k = drawing._kept_lines
    layer = drawing.doc.layers.get(name) if name in drawing.doc.layers else None
    layer_weight = layer.dxf.get("lineweight", -3) if layer is not None else -3
    colours = drawing._colours[drawing._kinds == LINE][rows]
    weights = k.lineweight[rows].astype(np.int32)
    weights = np.where(weights == -1, layer_weight, weights)
    mm = np.where(weights >= 0, weights / 100.0, DEFAULT_WEIGHT)
    thinnest = 72.0 / dpi  # about a pixel, as the frontend draws its thinnest lines
    points = np.maximum(mm, thinnest)
    widths = k.width[rows]
    if pixel:
        wide = widths >= 2 * pixel
        points = np.where(widths > 0, np.maximum(points, 0.5), points)
        points = np.where(wide, widths / pixel * 72.0 / dpi, points)
    colours = np.where((colours == 256) | (colours == 0), layer_colour, colours)
    starts, ends = k.offsets[rows], k.offsets[rows + 1]
    closed = (k.flags[rows] & 1).astype(bool)
    groups = {}
    for r, (c, w) in enumerate(zip(colours.tolist(), points.tolist())):
        groups.setdefault((c, w), []).append(r)
    for (c, w), members in groups.items():
        paths = []
        for m in members:
            xy = k.xy[starts[m]:ends[m]]
            if closed[m] and len(xy) > 2:
                xy = np.concatenate([xy, xy[:1]])
            paths.append(xy)
        colour = hexcolour(int(c))
        _add_outline(ax, paths, colour=colour, width=w, zorder=3)
        legend.setdefault(name, (colour, "lines"))


def _add_outline(ax, lines, *, colour, width, zorder):
    """Draws lines (a list of (n, 2) arrays, or an array (m, n, 2)) as one
    path in one stroke: a collection of a path per line costs a Python
    object for each of hundreds of thousands of lines, and draws no faster.
    The axes' limits take in the path's box (add_patch would walk it
    segment by segment)."""
    from matplotlib.patches import PathPatch
    from matplotlib.path import Path as MplPath

    if isinstance(lines, np.ndarray):
        m, n = lines.shape[:2]
        vertices = lines.reshape(-1, 2)
        codes = np.full((m, n), MplPath.LINETO, dtype=MplPath.code_type)
        codes[:, 0] = MplPath.MOVETO
        codes = codes.ravel()
    else:
        vertices = np.concatenate(lines) if lines else np.zeros((0, 2))
        codes = np.full(len(vertices), MplPath.LINETO, dtype=MplPath.code_type)
        starts = np.cumsum([0] + [len(line) for line in lines[:-1]]) if lines else []
        codes[starts] = MplPath.MOVETO
    if not len(vertices):
        return
    patch = PathPatch(MplPath(vertices, codes), facecolor="none", edgecolor=colour, linewidth=width, zorder=zorder,
                      capstyle="round", joinstyle="round")
    ax.add_artist(patch)
    # Column by column: numpy reduces an (n, 2) array along its long axis
    # many times more slowly.
    x, y = vertices[:, 0], vertices[:, 1]
    ax.update_datalim([(x.min(), y.min()), (x.max(), y.max())])


def kept_extent(drawing, shown):
    """(xmin, ymin, xmax, ymax) of the points and faces kept as text on the
    layers shown, or None."""
    if not isinstance(drawing, BulkDrawing):
        return None
    ids = [k for k, n in enumerate(drawing._names) if shown(n)]
    mask = drawing._alive & np.isin(drawing._layer_of, ids)
    if not mask.any():
        return None
    # Column by column: a copy of the rows wanted, twelve doubles each, would
    # take longer than the scan that read them.
    c = drawing._coords
    kinds = drawing._kinds
    points = np.flatnonzero(mask & (kinds == POINT))
    faces = np.flatnonzero(mask & (kinds == FACE))
    parts = []
    for rows, columns in ((points, (0,)), (faces, (0, 3, 6, 9))):
        if len(rows):
            for reduce in (np.min, np.max):
                parts.append([[reduce(c[rows, k]), reduce(c[rows, k + 1])] for k in columns])
    parts = [np.asarray(p, dtype=np.float64).reshape(-1, 2) for p in parts]
    k = drawing._kept_lines
    if k is not None:
        rows = np.flatnonzero(mask[drawing._kinds == LINE])
        if len(rows):
            # Each line's own box first (every kept line has a vertex).
            first = k.offsets[:-1]
            for reduce in (np.minimum, np.maximum):
                parts.append(np.column_stack([reduce.reduceat(k.xy[:, 0], first)[rows],
                                              reduce.reduceat(k.xy[:, 1], first)[rows]]))
    if not parts:
        return None
    xy = np.concatenate(parts)
    if not len(xy):
        return None
    return xy[:, 0].min(), xy[:, 1].min(), xy[:, 0].max(), xy[:, 1].max()
