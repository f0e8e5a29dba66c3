"""The drawing as the conversations see it: a DXF file read and written with
ezdxf.

Only the model space takes part. Layer names are compared without regard to
case, as a CAD program does. Coordinates are returned in the world
coordinate system, whatever plane an entity was drawn in.

Nothing is written to disk until `save`, which replaces the file in one step
and keeps the previous version beside it, so a drawing is never left
half-written.
"""

import os
import re
import shutil
import stat
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import numpy as np

import ezdxf
from ezdxf.lldxf import const as dxfconst

from . import HostError
from .colours import DXF_BYLAYER, to_dxf

# A vertex of a spline-fit POLYLINE that only frames the curve.
_FRAME_VERTEX = dxfconst.VTX_SPLINE_FRAME_CONTROL_POINT


class DrawingError(HostError):
    """The drawing cannot be read or written; the file on disk is unchanged."""


@dataclass(frozen=True)
class Layer:
    name: str
    colour: int  # the layer's own colour, 1 to 255
    on: bool
    frozen: bool


@dataclass
class Polyline:
    handle: str
    layer: str
    kind: str  # "3d" (3D POLYLINE), "2d" (2D POLYLINE) or "lw" (LWPOLYLINE)
    closed: bool
    points: np.ndarray  # (n, 3)


@dataclass
class Face:
    handle: str
    layer: str
    corners: np.ndarray  # (4, 3); a triangle repeats its third corner

    def triangles(self):
        """One triangle (corners 1, 2, 3), or two when the face has four
        distinct corners (1, 2, 3 and 1, 3, 4)."""
        c = self.corners
        if np.array_equal(c[3], c[2]) or np.array_equal(c[3], c[0]):
            return [c[:3]]
        return [c[:3], c[[0, 2, 3]]]


def _layer_test(layers):
    """A test on layer names: everything when `layers` is None."""
    if layers is None:
        return lambda name: True
    # What the user asks for is trimmed, so the drawing's names are too: a
    # layer named with a blank at either end can still be chosen.
    wanted = {name.strip().casefold() for name in layers}
    return lambda name: name.strip().casefold() in wanted


def _layer_of(e):
    """The entity's layer; None for an entity that has none (a record of an
    unknown type in a damaged file)."""
    try:
        return e.dxf.layer
    except ezdxf.DXFError:
        return None


def split_layer_list(text):
    """Layer names from a comma-separated list, blanks around names removed."""
    return [name.strip() for name in text.split(",") if name.strip()]


def _xyz(rows):
    return np.array([[float(p[0]), float(p[1]), float(p[2])] for p in rows], dtype=np.float64).reshape(-1, 3)


class Drawing:
    """A DXF drawing opened for one command."""

    def __init__(self, doc, path):
        self.doc = doc
        self.path = Path(path)
        self.msp = doc.modelspace()

    # --- reading ---------------------------------------------------------

    @classmethod
    def open(cls, path):
        path = Path(path)
        if not path.exists():
            raise DrawingError(f"{path}: no such drawing")
        if path.is_dir():
            raise DrawingError(f"{path} is a folder, not a drawing")
        try:
            doc = ezdxf.readfile(str(path))
        except PermissionError:
            raise DrawingError(f"{path}: permission denied, the drawing cannot be read") from None
        except ezdxf.DXFError as e:
            raise DrawingError(f"{path} is damaged and cannot be read: {e}") from None
        except (OSError, UnicodeError, ValueError) as e:
            # ezdxf reports a file that is no DXF at all as an OSError.
            raise DrawingError(f"{path} is not a DXF drawing that can be read: {e}") from None
        except (ArithmeticError, LookupError, AttributeError, TypeError, StopIteration, RecursionError) as e:
            # A file cut short (inside its header, say) trips the reader in
            # places it has no check for.
            detail = f": {e}" if str(e) else ""
            raise DrawingError(f"{path} is damaged (cut short or malformed) and cannot be read{detail}") from None
        try:
            return cls(doc, path)
        except Exception as e:  # a document without the parts every drawing has
            detail = f": {e}" if str(e) else ""
            raise DrawingError(f"{path} is damaged (cut short or malformed) and cannot be read{detail}") from None

    @classmethod
    def new(cls, path, dxfversion="R2010"):
        """An empty drawing that `save` will write to `path`."""
        return cls(ezdxf.new(dxfversion), path)

    def layers(self):
        """The layer table, then the layers that entities name without the
        table having them (a CAD program creates those when it loads the
        file: on, thawed, white)."""
        found = []
        for layer in self.doc.layers:
            colour = abs(layer.dxf.color) or 7
            found.append(Layer(layer.dxf.name, colour, layer.is_on(), layer.is_frozen()))
        known = {layer.name.casefold() for layer in found}
        for e in self.msp:
            name = _layer_of(e)
            if name is not None and name.casefold() not in known:
                known.add(name.casefold())
                found.append(Layer(name, 7, True, False))
        return found

    def layer_triples(self):
        """The layers as the engine reads them: name, state (the layer's
        colour, negative when the layer is switched off), frozen flag (1 or 0)."""
        triples = []
        for layer in self.layers():
            triples += [layer.name, layer.colour if layer.on else -layer.colour, 1 if layer.frozen else 0]
        return triples

    def _entities(self, dxftype, layers):
        on_layer = _layer_test(layers)
        return (e for e in self.msp if e.dxftype() == dxftype and on_layer(e.dxf.layer))

    def points(self, layers=None):
        """The POINT entities, (n, 3)."""
        return _xyz(e.dxf.location for e in self._entities("POINT", layers))

    def block_points(self, layers=None):
        """The insertion points of the block references (INSERT), (n, 3)."""
        return _xyz(e.ocs().to_wcs(e.dxf.insert) for e in self._entities("INSERT", layers))

    def polylines(self, layers=None, kinds=("3d", "2d", "lw")):
        """The polylines of the given kinds, in drawing order."""
        on_layer = _layer_test(layers)
        found = []
        for e in self.msp:
            if e.dxftype() in ("POLYLINE", "LWPOLYLINE") and on_layer(e.dxf.layer):
                line = self._as_polyline(e)
                if line is not None and line.kind in kinds:
                    found.append(line)
        return found

    def polyline(self, handle):
        """The polyline with this handle (as the CAD program shows it)."""
        entity = self.doc.entitydb.get(handle.strip().upper())
        if entity is None or entity.is_virtual or entity.dxf.owner != self.msp.layout_key:
            raise DrawingError(f"{self.path}: no entity with handle {handle} in the model space")
        line = self._as_polyline(entity)
        if line is None:
            raise DrawingError(f"{self.path}: entity {handle} is a {entity.dxftype()}, not a polyline")
        return line

    @staticmethod
    def _as_polyline(e):
        if e.dxftype() == "LWPOLYLINE":
            return Polyline(e.dxf.handle, e.dxf.layer, "lw", e.closed, _xyz(e.vertices_in_wcs()))
        if e.dxftype() != "POLYLINE" or not (e.is_3d_polyline or e.is_2d_polyline):
            return None
        vertices = [v for v in e.vertices if not v.dxf.flags & _FRAME_VERTEX]
        if e.is_3d_polyline:
            return Polyline(e.dxf.handle, e.dxf.layer, "3d", e.is_closed, _xyz(v.dxf.location for v in vertices))
        ocs = e.ocs()
        z = e.dxf.elevation[2]
        points = (ocs.to_wcs((v.dxf.location[0], v.dxf.location[1], z)) for v in vertices)
        return Polyline(e.dxf.handle, e.dxf.layer, "2d", e.is_closed, _xyz(points))

    def faces(self, layers=None):
        """The 3DFACE entities, in drawing order."""
        return [
            Face(e.dxf.handle, e.dxf.layer, _xyz([e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3]))
            for e in self._entities("3DFACE", layers)
        ]

    # --- writing ---------------------------------------------------------
    #
    # What is drawn follows what a CAD user expects of a drawing: a layer
    # this program creates takes the colour (and lineweight) of the first
    # thing drawn on it, and an entity whose colour or lineweight is its
    # layer's says BYLAYER instead of repeating it. Only a colour the
    # settings give that differs from the layer's stays on the entity.

    def ensure_layer(self, name, colour=None, lineweight=None):
        """The layer `name`, created when the drawing lacks it, then with the
        DXF colour `colour` (1 to 255; white otherwise) and the lineweight
        `lineweight` (hundredths of a millimetre; the default otherwise).
        Returns True when it was created."""
        if name in self.doc.layers:
            return False
        # ezdxf's keywords, not dxfattribs: its defaults would override those.
        given = {}
        if colour is not None and 0 < colour < 256:
            given["color"] = colour
        if lineweight is not None and lineweight >= 0 and self.doc.dxfversion > dxfconst.DXF12:
            given["lineweight"] = lineweight
        try:
            self.doc.layers.add(name, **given)
        except (ezdxf.DXFError, ValueError) as e:
            raise DrawingError(f"{name!r} is not a valid layer name: {e}") from None
        return True

    def look(self, layer, colour=0, lineweight=None, own_colour=False):
        """(DXF colour, lineweight) of an entity drawn on `layer` in the
        engine colour `colour` with the lineweight `lineweight` (None: the
        layer's), the layer created as the conventions above say. With
        `own_colour` the colour is the entity's meaning (a zone's class) and
        stays on it. The lineweight is -1 (BYLAYER) unless it differs from
        the layer's; a drawing before R2000 has none (also -1)."""
        dxf = to_dxf(colour)
        created = self.ensure_layer(layer, None if own_colour else dxf, lineweight)
        if self.doc.dxfversion <= dxfconst.DXF12:
            lineweight = None
        entry = self.doc.layers.get(layer)
        if not own_colour and 0 < dxf < 256 and abs(entry.dxf.color) == dxf:
            dxf = DXF_BYLAYER
        if lineweight is None or lineweight < 0 or created or entry.dxf.get("lineweight", -3) == lineweight:
            lineweight = -1
        return dxf, lineweight

    def _attribs(self, layer, colour, lineweight=None, own_colour=False):
        dxf, weight = self.look(layer, colour, lineweight, own_colour)
        attribs = {"layer": layer, "color": dxf}
        if weight != -1:
            attribs["lineweight"] = weight
        return attribs

    def erase_layer(self, name):
        """Deletes every entity of the model space on this layer; returns how many."""
        on_layer = _layer_test([name])
        doomed = [e for e in self.msp if _layer_of(e) is not None and on_layer(_layer_of(e))]
        for e in doomed:
            self.msp.delete_entity(e)
        return len(doomed)

    def add_face(self, corners, layer, colour=0, own_colour=False):
        """A 3DFACE on three corners (in this order); `colour` is an engine
        colour index (0 = the layer's colour, 256 = the block's)."""
        c = [tuple(float(v) for v in p) for p in corners]
        if len(c) != 3:
            raise ValueError("a face is drawn from three corners")
        return self.msp.add_3dface([c[0], c[1], c[2], c[2]],
                                   dxfattribs=self._attribs(layer, colour, own_colour=own_colour))

    def add_polyline(self, points, layer, colour=0, width=0.0, closed=False, kind="lw"):
        """A polyline through `points` (n, 3).

        kind "lw": a flat polyline (LWPOLYLINE, or a 2D POLYLINE in an R12
        drawing) at the altitude of its vertices, which must all share it.
        kind "3d": a 3D POLYLINE. `width` is the pen width in millimetres of
        the settings (a contour order's width): drawn as the lineweight that
        comes nearest, since the drawing holds one (R2000 on); an R12 drawing
        has none, and its flat polyline gets that constant width instead."""
        pts = np.asarray(points, dtype=np.float64).reshape(-1, 3)
        attribs = self._attribs(layer, colour, lineweight_of(width))
        if kind == "3d":
            return self.msp.add_polyline3d([tuple(p) for p in pts], close=closed, dxfattribs=attribs)
        if kind != "lw":
            raise ValueError(f"unknown polyline kind {kind!r}")
        z = float(pts[0, 2]) if len(pts) else 0.0
        if len(pts) and np.any(np.abs(pts[:, 2] - z) > 1e-9):
            raise ValueError("a flat polyline needs all its vertices at one altitude")
        xy = [(float(x), float(y)) for x, y in pts[:, :2]]
        if self.doc.dxfversion <= dxfconst.DXF12:
            attribs.update(elevation=(0.0, 0.0, z), default_start_width=width, default_end_width=width)
            return self.msp.add_polyline2d(xy, close=closed, dxfattribs=attribs)
        attribs.update(elevation=z)
        return self.msp.add_lwpolyline(xy, format="xy", close=closed, dxfattribs=attribs)

    def add_spline(self, points, layer, colour=0, width=0.0):
        """A SPLINE through the fit points `points` (n, 3), with the
        lineweight of the pen width `width` (millimetres)."""
        if self.doc.dxfversion <= dxfconst.DXF12:
            raise DrawingError(f"{self.path} is an R12 drawing, which cannot hold splines")
        pts = [tuple(float(v) for v in p) for p in np.asarray(points, dtype=np.float64).reshape(-1, 3)]
        return self.msp.add_spline(pts, dxfattribs=self._attribs(layer, colour, lineweight_of(width)))

    # --- saving ----------------------------------------------------------

    def _write(self, out):
        self.update_extents()
        self.doc.write(out)

    def update_extents(self, extra=None):
        """$EXTMIN and $EXTMAX of the header from what the model space holds
        (and the (n, 3) coordinates `extra` of entities kept outside ezdxf),
        so that a CAD program's zoom to extents shows the drawing."""
        from ezdxf import bbox

        lows, highs, other = [], [], []
        # ezdxf's bounding boxes take milliseconds an entity; the kinds a
        # survey drawing holds by the thousand are read here directly.
        for e in self.msp:
            pts = _corner_points(e)
            if pts is None:
                other.append(e)
            elif len(pts):
                lows.append(pts.min(axis=0))
                highs.append(pts.max(axis=0))
        box = bbox.extents(other, fast=True)
        if box.has_data:
            lows.append(np.asarray(box.extmin, dtype=np.float64))
            highs.append(np.asarray(box.extmax, dtype=np.float64))
        if extra is not None and len(extra):
            lows.append(extra.min(axis=0))
            highs.append(extra.max(axis=0))
        if not lows:
            return
        low, high = np.min(lows, axis=0), np.max(highs, axis=0)
        if not (np.isfinite(low).all() and np.isfinite(high).all()):
            return
        low, high = tuple(float(v) for v in low), tuple(float(v) for v in high)
        # ezdxf writes the header's extents from the model space layout's.
        self.msp.reset_extents(low, high)
        self.doc.header["$EXTMIN"] = low
        self.doc.header["$EXTMAX"] = high

    def save(self, target=None):
        """Writes the drawing to `target` (default: the file it was read
        from). The new file is complete on disk before it replaces the old
        one; the old one is kept as NAME.bak. Returns (target, backup or None)."""
        target = Path(target) if target is not None else self.path
        if target.is_symlink():
            # The drawing is where the link points: that file is replaced
            # (and backed up beside itself), the link stays a link.
            resolved = Path(os.path.realpath(target))
            if not resolved.parent.is_dir():
                raise DrawingError(f"{target} is a link to {resolved}, whose folder does not exist; the drawing was not saved")
            target = resolved
        if target.is_dir():
            raise DrawingError(f"{target} is a folder; the drawing was not saved")
        if target.exists() and not writable(target):
            raise DrawingError(f"{target} is read-only; the drawing was not saved")
        folder = target.parent
        if folder.is_dir() and not writable(folder):
            raise DrawingError(f"the folder {folder} is read-only; the drawing was not saved")
        _remove_stale_temporaries(target)
        try:
            fd, tmp = tempfile.mkstemp(prefix=_temporary_prefix(target), suffix=".tmp", dir=folder)
        except OSError as e:
            raise DrawingError(f"cannot write in {folder}: {e.strerror}; the drawing was not saved") from None
        backup = None
        try:
            with os.fdopen(fd, "wt", encoding=self.doc.output_encoding, errors="dxfreplace") as out:
                self._write(out)
                out.flush()
                os.fsync(out.fileno())
            if target.exists():
                os.chmod(tmp, stat.S_IMODE(target.stat().st_mode))
                backup = _backup_name(target)
                _copy_atomically(target, backup)
            else:
                umask = os.umask(0)
                os.umask(umask)
                os.chmod(tmp, 0o666 & ~umask)
            os.replace(tmp, target)
        except BaseException as e:
            try:
                os.unlink(tmp)
            except FileNotFoundError:
                pass
            if isinstance(e, OSError):
                raise DrawingError(f"cannot save {target}: {e.strerror or e}; the drawing on disk is unchanged") from None
            raise
        _sync_folder(folder)
        return target, backup


def _corner_points(e):
    """The (n, 3) world points that bound a POINT, LINE, 3DFACE, 3D
    POLYLINE or straight LWPOLYLINE in the plan; None for any other entity
    (or one in another plane, or with arcs), whose box ezdxf works out."""
    kind = e.dxftype()
    try:
        if kind == "LWPOLYLINE":
            if tuple(e.dxf.get("extrusion", (0.0, 0.0, 1.0))) != (0.0, 0.0, 1.0):
                return None
            rows = np.frombuffer(e.lwpoints.values, dtype=np.float64).reshape(-1, 5)
            if np.any(rows[:, 4] != 0):
                return None  # bulges: arcs reach beyond their vertices
            return np.column_stack([rows[:, :2], np.full(len(rows), float(e.dxf.elevation))])
        if kind == "POINT":
            return np.asarray([e.dxf.location], dtype=np.float64)
        if kind == "LINE":
            return np.asarray([e.dxf.start, e.dxf.end], dtype=np.float64)
        if kind == "3DFACE":
            return np.asarray([e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3], dtype=np.float64)
        if kind == "POLYLINE" and e.is_3d_polyline:
            return np.asarray([v.dxf.location for v in e.vertices], dtype=np.float64).reshape(-1, 3)
    except (AttributeError, TypeError, ValueError, ezdxf.DXFError):
        return None
    return None


# The lineweights a drawing can hold, in hundredths of a millimetre.
LINEWEIGHTS = (0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211)


def lineweight_of(width):
    """The lineweight nearest to a pen width in millimetres; None for no
    width (0: the layer's lineweight)."""
    if width is None or not width > 0 or width != width:
        return None
    hundredths = width * 100.0
    return min(LINEWEIGHTS[1:], key=lambda w: (abs(w - hundredths), w))


def writable(path):
    """False for a file or folder that the user may not write, or that is
    marked read-only (no write permission for anyone), which a CAD program
    respects even for an administrator."""
    return os.access(path, os.W_OK) and bool(os.stat(path).st_mode & 0o222)


# Temporary files carry the writing process's id, so that the next save of
# the same drawing can tell the ones a killed save left behind from the ones
# another running save is still writing.
_STALE_AGE = 3600  # seconds; for temporary files named without a process id


def _temporary_prefix(target):
    return f".{target.name}.{os.getpid()}-"


def _process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _remove_stale_temporaries(target):
    """Removes what killed saves of this drawing (or of its backup) left in
    its folder."""
    names = "|".join(re.escape(p.name) for p in (target, _backup_name(target)))
    pattern = re.compile(r"\.(?:" + names + r")\.(?:(\d+)-)?[^/]*\.tmp")
    try:
        entries = list(os.scandir(target.parent))
    except OSError:
        return
    now = time.time()
    for entry in entries:
        match = pattern.fullmatch(entry.name)
        if not match:
            continue
        try:
            if not entry.is_file(follow_symlinks=False):
                continue
            pid = match.group(1)
            if pid is not None:
                stale = int(pid) != os.getpid() and not _process_alive(int(pid))
            else:
                stale = now - entry.stat(follow_symlinks=False).st_mtime > _STALE_AGE
            if stale:
                os.unlink(entry.path)
        except (OSError, ValueError):
            continue  # another save may have removed it meanwhile


def _backup_name(target):
    backup = target.with_suffix(".bak")
    return backup if backup != target else target.with_name(target.name + ".bak")


def _copy_atomically(source, dest):
    fd, tmp = tempfile.mkstemp(prefix=_temporary_prefix(dest), suffix=".tmp", dir=dest.parent)
    try:
        with os.fdopen(fd, "wb") as out, open(source, "rb") as src:
            shutil.copyfileobj(src, out)
            out.flush()
            os.fsync(out.fileno())
        shutil.copymode(source, tmp)
        os.replace(tmp, dest)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def _sync_folder(folder):
    try:
        fd = os.open(folder, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)
