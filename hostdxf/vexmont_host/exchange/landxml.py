"""LandXML surfaces: the TIN interchange format of civil CAD and machine
control.

Reading streams the file through expat and keeps only the surfaces' points
and faces: a surface of a million faces never becomes a tree of a million
elements. Points are `<P id="..">northing easting elevation</P>` (y first);
faces `<F>` name three (or four) point ids; a face marked `i="1"` is
invisible, not part of the surface, and is left out.

Writing produces one surface with shared points, the figures LandXML 1.2
asks of a TIN definition (plan and surface areas, lowest and highest
elevation) and the units of the drawing.
"""

import datetime
import math
import os
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from xml.parsers import expat
from xml.sax.saxutils import quoteattr

import numpy as np

from .. import HostError, __version__
from . import native as _native_module

# The readers in use; tests set it to None to check the Python forms.
native = _native_module

NAMESPACE = "http://www.landxml.org/schema/LandXML-1.2"

# LandXML's linear units, in metres.
LINEAR_UNITS = {
    "meter": 1.0,
    "millimeter": 0.001,
    "centimeter": 0.01,
    "kilometer": 1000.0,
    "foot": 0.3048,
    "USSurveyFoot": 1200.0 / 3937.0,
    "inch": 0.0254,
    "mile": 1609.344,
}
_IMPERIAL = {"foot", "USSurveyFoot", "inch", "mile"}
_AREA_UNIT = {"meter": "squareMeter", "millimeter": "squareMillimeter", "centimeter": "squareCentimeter",
              "kilometer": "squareMeter", "foot": "squareFoot", "USSurveyFoot": "squareFoot",
              "inch": "squareInch", "mile": "squareMiles"}
_VOLUME_UNIT = {"meter": "cubicMeter", "millimeter": "cubicMeter", "centimeter": "cubicMeter",
                "kilometer": "cubicMeter", "foot": "cubicFeet", "USSurveyFoot": "cubicFeet",
                "inch": "cubicInch", "mile": "cubicYard"}


class LandXMLError(HostError):
    """The LandXML file cannot be read or written; nothing was changed."""


@dataclass
class Surface:
    name: str
    points: np.ndarray  # (n, 3) x, y, z (easting, northing, elevation)
    ids: list  # the point ids of the file, in the order of `points`
    faces: np.ndarray  # (m, 3) or (m, 4) indices into points; -1 pads a triangle among quads
    invisible: int = 0  # faces marked invisible, left out
    stated: dict = field(default_factory=dict)  # the figures the file states (area2DSurf, ...)

    def corners(self):
        """The faces' corners, (m, 3, 3), triangles only (quads split 1-2-3, 1-3-4)."""
        return self.points[_triangle_indices(self.faces)]


@dataclass
class Document:
    surfaces: list
    linear_unit: str  # one of LINEAR_UNITS
    path: Path

    def names(self):
        return [s.name for s in self.surfaces]

    def choose(self, names):
        """The surfaces named (any case), in the file's order; all of them for None."""
        if not names:
            return list(self.surfaces)
        wanted = {n.casefold(): n for n in names}
        chosen = [s for s in self.surfaces if s.name.casefold() in wanted]
        missing = set(wanted) - {s.name.casefold() for s in chosen}
        if missing:
            known = ", ".join(repr(n) for n in self.names()) or "none"
            raise LandXMLError(
                f"{self.path}: no surface named {', '.join(repr(wanted[m]) for m in sorted(missing))} "
                f"(its surfaces: {known})")
        return chosen


def _triangle_indices(faces):
    faces = np.asarray(faces, dtype=np.int64)
    if faces.size == 0:
        return np.zeros((0, 3), dtype=np.int64)
    if faces.shape[1] == 3:
        return faces
    tri = faces[:, :3]
    quads = faces[faces[:, 3] >= 0]
    return np.concatenate([tri, quads[:, [0, 2, 3]]])


def areas(corners):
    """Plan and surface areas of triangles (m, 3, 3), summed in order.

    Each triangle is measured from its own first corner, so that the size of
    the coordinates never enters the products. A triangle whose products
    would leave the range of doubles (coordinates beyond about 1e150) is
    measured exactly instead. An area beyond the range of doubles is
    infinite (never NaN)."""
    c = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
    if len(c) == 0:
        return 0.0, 0.0
    # Every product below stays far inside the range of doubles.
    safe = np.abs(c).max(axis=(1, 2)) < _SAFE_COORDINATE
    plan = np.zeros(len(c))
    surf = np.zeros(len(c))
    ok = c[safe]
    u = ok[:, 1] - ok[:, 0]
    v = ok[:, 2] - ok[:, 0]
    plan[safe] = 0.5 * np.abs(u[:, 0] * v[:, 1] - u[:, 1] * v[:, 0])
    cross = np.cross(u, v)
    surf[safe] = 0.5 * np.sqrt(np.einsum("ij,ij->i", cross, cross))
    for i in np.flatnonzero(~safe):
        plan[i], surf[i] = _exact_areas(c[i])
    return _sum(plan), _sum(surf)


# Corners below this in absolute value give differences below 2e150 and
# products below 4e300.
_SAFE_COORDINATE = 1e150


def _sum(values):
    if not np.isfinite(values).all():
        return math.inf
    try:
        return float(math.fsum(values))
    except OverflowError:
        return math.inf


def _exact_areas(tri):
    """Plan and surface areas of one triangle (3, 3) in exact arithmetic,
    rounded once at the end; infinite when beyond the range of doubles."""
    from fractions import Fraction

    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = [[Fraction(float(v)) for v in p] for p in tri]
    ux, uy, uz, vx, vy, vz = x1 - x0, y1 - y0, z1 - z0, x2 - x0, y2 - y0, z2 - z0
    cross = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
    try:
        plan = float(abs(cross[2]) / 2)
    except OverflowError:
        plan = math.inf
    largest = max(abs(k) for k in cross)
    if largest == 0:
        return plan, 0.0
    # The norm of the cross product, scaled by a power of two so that its
    # squares stay in range.
    e = largest.numerator.bit_length() - largest.denominator.bit_length()
    scaled = [float(k / Fraction(2) ** e) for k in cross]
    try:
        surf = math.ldexp(0.5 * math.sqrt(sum(k * k for k in scaled)), e)
    except OverflowError:
        surf = math.inf
    return plan, surf


# --- reading ---------------------------------------------------------------

_MAX_FACE_IDS = 4


class _Reader:
    """expat handlers that gather the surfaces; everything else is skipped."""

    def __init__(self, parser, path):
        self.p = parser
        self.path = path
        self.surfaces = []
        self.unit = None
        self.depth_in_pnts = False
        self.depth_in_faces = False
        self.text = None  # parts of the text of the P or F being read
        self.surface = None

    def where(self):
        return f"{self.path}, line {self.p.CurrentLineNumber}"

    def start(self, name, attrs):
        local = name.rsplit(" ", 1)[-1]
        if local == "P" and self.depth_in_pnts:
            self.text = []
            self.pid = attrs.get("id")
            if self.pid is None:
                raise LandXMLError(f"{self.where()}: a point without its id")
        elif local == "F" and self.depth_in_faces:
            self.text = []
            self.invisible = attrs.get("i", "0").strip() == "1"
        elif local == "Surface":
            if self.surface is not None:
                raise LandXMLError(f"{self.where()}: a surface inside a surface")
            self.surface = {"name": attrs.get("name", "").strip() or f"surface {len(self.surfaces) + 1}",
                            "ptext": [], "ids": [], "ftext": [], "fcount": [], "invisible": 0, "stated": {},
                            "line": self.p.CurrentLineNumber}
        elif local == "Definition" and self.surface is not None:
            for key in ("area2DSurf", "area3DSurf", "elevMin", "elevMax"):
                if key in attrs:
                    try:
                        self.surface["stated"][key] = float(attrs[key])
                    except ValueError:
                        pass
            surf_type = attrs.get("surfType", "TIN")
            if surf_type not in ("TIN", "grid", ""):
                self.surface["stated"]["surfType"] = surf_type
        elif local == "Pnts" and self.surface is not None:
            self.depth_in_pnts = True
        elif local == "Faces" and self.surface is not None:
            self.depth_in_faces = True
        elif local in ("Metric", "Imperial") and self.unit is None:
            unit = attrs.get("linearUnit", "meter" if local == "Metric" else "foot")
            if unit not in LINEAR_UNITS:
                raise LandXMLError(f"{self.where()}: unknown linear unit {unit!r}")
            self.unit = unit

    def chars(self, data):
        if self.text is not None:
            self.text.append(data)

    def end(self, name):
        local = name.rsplit(" ", 1)[-1]
        s = self.surface
        if local == "P" and self.text is not None and self.depth_in_pnts:
            s["ids"].append(self.pid)
            s["ptext"].append("".join(self.text))
            self.text = None
        elif local == "F" and self.text is not None and self.depth_in_faces:
            text = "".join(self.text)
            self.text = None
            if self.invisible:
                s["invisible"] += 1
                return
            n = len(text.split())
            if n not in (3, _MAX_FACE_IDS):
                raise LandXMLError(f"{self.where()}: a face names {n} points; a face has 3 or 4")
            s["ftext"].append(text)
            s["fcount"].append(n)
        elif local == "Pnts":
            self.depth_in_pnts = False
        elif local == "Faces":
            self.depth_in_faces = False
        elif local == "Surface" and s is not None:
            self.surfaces.append(_build_surface(s, self.path))
            self.surface = None


def _numbers(texts, per, what, path, surface):
    """The numbers of many element texts at once; a text that has not
    exactly `per` numbers is named."""
    joined = " ".join(texts)
    try:
        values = np.array(joined.split(), dtype=np.float64)
    except ValueError:
        for i, t in enumerate(texts):
            try:
                [float(v) for v in t.split()]
            except ValueError:
                raise LandXMLError(f"{path}: surface {surface!r}: {what} {i + 1} is not numeric: {t.strip()!r}") from None
        raise
    if values.size != per * len(texts):
        for i, t in enumerate(texts):
            if len(t.split()) != per:
                raise LandXMLError(
                    f"{path}: surface {surface!r}: {what} {i + 1} has {len(t.split())} numbers instead of {per}")
    return values.reshape(-1, per)


def _build_surface(s, path):
    name = s["name"]
    nez = _numbers(s["ptext"], 3, "point", path, name)
    if not np.isfinite(nez).all():
        bad = int(np.flatnonzero(~np.isfinite(nez).all(axis=1))[0])
        raise LandXMLError(f"{path}: surface {name!r}: point {s['ids'][bad]!r} has a coordinate that is not a number")
    points = np.column_stack([nez[:, 1], nez[:, 0], nez[:, 2]])
    index = {}
    for i, pid in enumerate(s["ids"]):
        key = pid.strip()
        if key in index:
            raise LandXMLError(f"{path}: surface {name!r}: two points have the id {key!r}")
        index[key] = i
    counts = s["fcount"]
    quads = any(c == 4 for c in counts)
    width = 4 if quads else 3
    faces = np.full((len(counts), width), -1, dtype=np.int64)
    for f, text in enumerate(s["ftext"]):
        ids = text.split()
        try:
            faces[f, : len(ids)] = [index[i] for i in ids]
        except KeyError as e:
            raise LandXMLError(
                f"{path}: surface {name!r}: face {f + 1} ({text.strip()}) names the point {e.args[0]!r}, "
                "which the surface does not have") from None
    return Surface(name, points, list(s["ids"]), faces, s["invisible"], s["stated"])


def read(path, chunk=1 << 20):
    """The surfaces of a LandXML file (a `Document`). Raises LandXMLError for
    a file that cannot be read, is not LandXML, or names what it lacks."""
    path = Path(path)
    if not path.is_file():
        raise LandXMLError(f"{path}: no such file" if not path.exists() else f"{path} is not a file")
    if path.stat().st_size == 0:
        raise LandXMLError(f"{path} is empty")
    if native is not None:
        return _read_native(path)
    parser = expat.ParserCreate(namespace_separator=" ")
    parser.buffer_text = True
    parser.buffer_size = 1 << 16
    reader = _Reader(parser, path)
    parser.StartElementHandler = reader.start
    parser.EndElementHandler = reader.end
    parser.CharacterDataHandler = reader.chars
    root = []

    def first(name, attrs):
        root.append(name.rsplit(" ", 1)[-1])
        parser.StartElementHandler = reader.start
        reader.start(name, attrs)

    parser.StartElementHandler = first
    try:
        with open(path, "rb") as f:
            while True:
                data = f.read(chunk)
                parser.Parse(data, not data)
                if root and root[0] != "LandXML":
                    raise LandXMLError(f"{path} is an XML file but not LandXML (its root is <{root[0]}>)")
                if not data:
                    break
    except expat.ExpatError as e:
        raise LandXMLError(f"{path} is damaged and cannot be read: {expat.errors.messages[e.code]}, "
                           f"line {e.lineno}, column {e.offset + 1}") from None
    except OSError as e:
        raise LandXMLError(f"{path} cannot be read: {e.strerror or e}") from None
    if not root:
        raise LandXMLError(f"{path} is empty")
    return Document(reader.surfaces, reader.unit or "meter", path)


def _read_native(path):
    try:
        unit, found = native.read_landxml(str(path))
    except (ValueError, RuntimeError) as e:
        raise LandXMLError(f"{path}{e}") from None
    surfaces = []
    for name, points, ids, faces, invisible, stated in found:
        surfaces.append(Surface(name, points, ids, faces, invisible, dict(stated)))
    return Document(surfaces, unit or "meter", path)


# --- writing ---------------------------------------------------------------


def merge_vertices(corners, tolerance=1e-6):
    """Shared points of triangles (m, 3, 3): corners at the same altitude
    and within `tolerance` of each other in plan become one point (the first
    one met). Returns (points (n, 3), faces (m, 3))."""
    if native is not None:
        return native.merge_vertices(np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3), float(tolerance))
    c = np.asarray(corners, dtype=np.float64).reshape(-1, 3)
    if len(c) == 0:
        return np.zeros((0, 3)), np.zeros((0, 3), dtype=np.int64)
    unique, first, inverse = np.unique(c, axis=0, return_index=True, return_inverse=True)
    inverse = inverse.reshape(-1)
    # Keep the points in the order they are first met.
    order = np.argsort(first, kind="stable")
    rank = np.empty(len(order), dtype=np.int64)
    rank[order] = np.arange(len(order))
    pts = unique[order]
    idx = rank[inverse]
    parent = np.arange(len(pts))
    if tolerance > 0 and len(pts) > 1:
        parent = _near_merge(pts, tolerance)
    roots, relabel = np.unique(parent, return_inverse=True)
    return pts[roots], relabel[idx].reshape(-1, 3)


def _near_merge(pts, tol):
    """For each point, the first point it merges with. Two points within
    `tol` in plan share a cell of side 2·tol in at least one of four
    gratings shifted by tol; the candidates are then checked exactly."""
    n = len(pts)
    parent = np.arange(n)

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    _, zid = np.unique(pts[:, 2], return_inverse=True)
    side = 2.0 * tol * (1.0 + 1e-9)
    pairs = set()
    for sx in (0.0, tol):
        for sy in (0.0, tol):
            keys = np.column_stack([np.floor((pts[:, 0] + sx) / side), np.floor((pts[:, 1] + sy) / side),
                                    zid.reshape(-1).astype(np.float64)])
            _, cell, counts = np.unique(keys, axis=0, return_inverse=True, return_counts=True)
            cell = cell.reshape(-1)
            crowded = np.flatnonzero(counts[cell] > 1)
            if crowded.size == 0:
                continue
            by_cell = crowded[np.argsort(cell[crowded], kind="stable")]
            cells = cell[by_cell]
            starts = np.flatnonzero(np.r_[True, cells[1:] != cells[:-1]])
            ends = np.r_[starts[1:], len(by_cell)]
            for a, b in zip(starts, ends):
                members = by_cell[a:b]
                for i in range(len(members)):
                    for j in range(i + 1, len(members)):
                        p, q = int(members[i]), int(members[j])
                        if math.hypot(pts[p, 0] - pts[q, 0], pts[p, 1] - pts[q, 1]) <= tol:
                            pairs.add((min(p, q), max(p, q)))
    for p, q in sorted(pairs):
        rp, rq = find(p), find(q)
        if rp != rq:
            parent[max(rp, rq)] = min(rp, rq)
    for i in range(n):
        parent[i] = find(i)
    return parent


def _num(v):
    """The shortest decimal that reads back as the same double, without an
    exponent (as the native writer spells it)."""
    return np.format_float_positional(float(v), unique=True, trim="-")


def _write_blocks(out, points, faces, block=65536):
    out.write("        <Pnts>\n")
    for s in range(0, len(points), block):
        chunk = points[s : s + block]
        out.write("".join(
            f'          <P id="{s + i + 1}">{_num(y)} {_num(x)} {_num(z)}</P>\n'
            for i, (x, y, z) in enumerate(chunk.tolist())))
    out.write("        </Pnts>\n        <Faces>\n")
    for s in range(0, len(faces), block):
        chunk = (faces[s : s + block] + 1).tolist()
        out.write("".join(f"          <F>{a} {b} {c}</F>\n" for a, b, c in chunk))
    out.write("        </Faces>\n")


def write(path, corners, name="Surface", linear_unit="meter", tolerance=1e-6, description=None):
    """Writes the triangles (m, 3, 3) as one TIN surface with shared points.
    The file is complete on disk before it replaces an older one. Returns
    (points, faces, area2D, area3D)."""
    path = Path(path)
    corners = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
    if not np.isfinite(corners).all():
        raise LandXMLError("the faces have a corner whose coordinates are not numbers; nothing was written")
    if linear_unit not in LINEAR_UNITS:
        raise LandXMLError(f"unknown linear unit {linear_unit!r}")
    points, faces = merge_vertices(corners, tolerance)
    plan, surf = areas(corners)
    # A figure that is not a number would make the file unreadable to the
    # programs it is written for.
    figures = {"area2DSurf": plan, "area3DSurf": surf}
    if len(points):
        figures.update(elevMax=points[:, 2].max(), elevMin=points[:, 2].min())
    beyond = [name for name, value in figures.items() if not math.isfinite(value)]
    if beyond:
        raise LandXMLError(f"the surface's {' and '.join(beyond)} would not be a finite number (the coordinates "
                           "are too large to measure it): move the model nearer the origin; nothing was written")
    now = datetime.datetime.now()
    unit_tag = "Imperial" if linear_unit in _IMPERIAL else "Metric"
    temperature, pressure = ("fahrenheit", "inHG") if unit_tag == "Imperial" else ("celsius", "milliBars")
    head = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<LandXML xmlns="{NAMESPACE}" version="1.2" date="{now:%Y-%m-%d}" time="{now:%H:%M:%S}">',
        "  <Units>",
        f'    <{unit_tag} areaUnit="{_AREA_UNIT[linear_unit]}" linearUnit="{linear_unit}" '
        f'volumeUnit="{_VOLUME_UNIT[linear_unit]}" temperatureUnit="{temperature}" pressureUnit="{pressure}"/>',
        "  </Units>",
        f'  <Application name="vexmont" version="{__version__}"/>',
        "  <Surfaces>",
        f"    <Surface name={quoteattr(name)}" + (f" desc={quoteattr(description)}" if description else "") + ">",
    ]
    stats = 'surfType="TIN" ' + " ".join(f'{name}="{_num(value)}"' for name, value in figures.items())
    head.append(f"      <Definition {stats}>")
    folder = path.parent if str(path.parent) else Path(".")
    try:
        fd, tmp = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=folder)
    except OSError as e:
        raise LandXMLError(f"cannot write in {folder}: {e.strerror}; nothing was written") from None
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as out:
            out.write("\n".join(head) + "\n")
            if native is not None:
                out.flush()
                native.write_landxml_blocks(tmp, points, faces)
            else:
                _write_blocks(out, points, faces)
            out.seek(0, os.SEEK_END)
            out.write("      </Definition>\n    </Surface>\n  </Surfaces>\n</LandXML>\n")
            out.flush()
            os.fsync(out.fileno())
        if path.exists():
            os.chmod(tmp, path.stat().st_mode & 0o7777)
        else:
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException as e:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        if isinstance(e, OSError):
            raise LandXMLError(f"cannot write {path}: {e.strerror or e}; nothing was written") from None
        raise
    return points, faces, plan, surf
