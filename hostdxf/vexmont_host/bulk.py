"""Large drawings: survey points and 3D faces kept as the file holds them.

A survey of a hundred thousand points becomes a model of two hundred
thousand faces; ezdxf makes a Python object of each, which takes far longer
than the engine. `BulkDrawing` lets the native scanner find the POINT and
3DFACE entities of the model space, keeps their text as it is (and their
coordinates as arrays), and gives ezdxf only the rest of the drawing. New
faces are written as text at save time, after the entities ezdxf writes.

Where the native module is missing, or the drawing is not one it reads
(binary DXF, before R2007), `BulkDrawing.open` returns a plain `Drawing`;
the helpers below work with both.
"""

import io
import re
from pathlib import Path

import numpy as np

from .colours import to_dxf
from .drawing import Drawing, Face, Layer

try:
    from _vexmont_exchange import format_dxf_faces, format_dxf_polyline, scan_dxf_entities
except ImportError:  # the Python host still works, at ezdxf's pace
    scan_dxf_entities = format_dxf_faces = format_dxf_polyline = None

POINT, FACE = 1, 2
_ENTITIES = re.compile(rb"(?m)^[ \t]*0\r?\nSECTION\r?\n[ \t]*2\r?\nENTITIES\r?\n")
_ENDSEC = re.compile(rb"(?m)^[ \t]*0\r?\nENDSEC\r?$")
_ACADVER = re.compile(rb"\$ACADVER\r?\n[ \t]*1\r?\n[ \t]*(AC\d{4})")
_ENTITIES_TEXT = re.compile(r"(?m)^[ \t]*0\r?\nSECTION\r?\n[ \t]*2\r?\nENTITIES\r?\n")
_ENDSEC_TEXT = re.compile(r"(?m)^[ \t]*0\r?\nENDSEC\r?$")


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
    def open(cls, path):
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
        end = _ENDSEC.search(data, found.end())
        if end is None:
            return Drawing.open(path)
        try:
            kinds, spans, layer_of, names, coords, colours, used = scan_dxf_entities(data, found.end(), end.start())
        except ValueError:
            return Drawing.open(path)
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
        drawing._lines = []  # flat polylines: (layer, dxf colour, width, closed, xy (n, 2), elevation)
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
        for name in self._used + [e.dxf.layer for e in self.msp]:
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
        self.ensure_layer(layer)
        self._lines.append((layer, to_dxf(colour), float(width), bool(closed), np.ascontiguousarray(pts[:, :2]), z))
        return None

    def add_face(self, corners, layer, colour=0):
        self.add_faces(np.asarray(corners, dtype=np.float64).reshape(1, 3, 3), layer, colour)

    def add_faces(self, corners, layer, colour=0):
        self.ensure_layer(layer)
        c = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
        if not np.isfinite(c).all():
            raise ValueError("a face corner is not a finite number")
        self._new.append((layer, to_dxf(colour), c))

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
        buffer = io.StringIO()
        self.doc.write(buffer)
        text = buffer.getvalue()
        section = _ENTITIES_TEXT.search(text)
        end = _ENDSEC_TEXT.search(text, section.end()) if section else None
        if end is None:
            raise ValueError("ezdxf wrote no ENTITIES section")
        out.write(text[:end.start()])
        kept = _runs(self._spans[self._alive])
        for a, b in kept:
            out.write(self._data[a:b].decode("utf-8"))
        owner = self.msp.layout_key
        for layer, colour, corners, ids in named:
            _write_faces(out, owner, layer, colour, corners, ids)
        for k, (layer, colour, width, closed, xy, z) in enumerate(self._lines):
            out.write(format_dxf_polyline(xy, first_line + k, owner, layer, colour, closed, width, z).decode("utf-8"))
        out.write(text[end.start():])


def _write_faces(out, owner, layer, colour, corners, first):
    if format_dxf_faces is not None:
        out.write(format_dxf_faces(corners, first, owner, layer, colour).decode("utf-8"))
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


def open_drawing(path):
    return BulkDrawing.open(path)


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


def add_faces(drawing, corners, layer, colour=0):
    if isinstance(drawing, BulkDrawing):
        drawing.add_faces(corners, layer, colour)
        return
    for triangle in np.asarray(corners).reshape(-1, 3, 3):
        drawing.add_face(triangle, layer, colour)


def count_on_layer(drawing, name):
    return drawing.count_on_layer(name) if isinstance(drawing, BulkDrawing) else 0


def draw_kept(ax, drawing, shown, background, legend, fade):
    """Draws the points and faces a BulkDrawing keeps as text, as the
    picture's frontend draws those it reads: faces by their edges in their
    layer's colour faded into the background, faces in a colour of their own
    filled, points as dots; layers that are off or frozen are left out.
    `legend` (layer -> (colour, kind)) gets their layers. Returns the painted
    (layer, colour index) pairs, for the legend of zones."""
    from ezdxf.colors import aci2rgb
    from matplotlib.collections import LineCollection, PolyCollection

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
                ax.add_collection(LineCollection(corners[~own][:, [0, 1, 2, 3, 0]], colors=c, linewidths=0.37,
                                                 zorder=0.5))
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
    return painted


def kept_extent(drawing, shown):
    """(xmin, ymin, xmax, ymax) of the points and faces kept as text on the
    layers shown, or None."""
    if not isinstance(drawing, BulkDrawing):
        return None
    ids = [k for k, n in enumerate(drawing._names) if shown(n)]
    mask = drawing._alive & np.isin(drawing._layer_of, ids)
    if not mask.any():
        return None
    c = drawing._coords[mask]
    faces = drawing._kinds[mask] == FACE
    xy = np.concatenate([c[:, :2], c[faces][:, 3:12].reshape(-1, 3)[:, :2]])
    return xy[:, 0].min(), xy[:, 1].min(), xy[:, 0].max(), xy[:, 1].max()
