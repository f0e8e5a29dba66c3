"""vexmont solid: the model turned into a closed solid down to a base
altitude (dialog 90): one closed mesh per face, or one merged volume."""

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import check_room, handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import Session
from ..bulk import read_drawing, save_drawing
from ._model import faces_of

DIALOG = 90

HELP = """\
Turns a terrain model (its 3D faces) into a closed solid standing on a
horizontal base: each face becomes a prism down to the base, or, with the
dialog's "single volume" option, the whole model becomes one watertight
mesh (its faces on top, the base below, walls along its boundary). The
solids are drawn as MESH entities on the layer the dialog names. The base
is --base Z, by default one unit below the model's lowest altitude,
rounded down. With -o FILE.stl or FILE.obj the solid is written to that
file and the drawing is left as it is.
"""


@dataclass
class SolidResult:
    faces: int
    solids: int
    base: float
    volume: float
    layer: str
    saved: Path | None = None


def _upward(tris):
    """The triangles counter-clockwise in plan; those without plan area
    (vertical faces) are left out: they hold no volume."""
    a, b, c = tris[:, 0], tris[:, 1], tris[:, 2]
    cross = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    keep = cross != 0
    tris = tris[keep].copy()
    flip = cross[keep] < 0
    tris[flip] = tris[flip][:, [0, 2, 1]]
    return tris


def prism(tri, base):
    """The closed prism under one counter-clockwise triangle: vertices and
    faces, outward."""
    top = [tuple(p) for p in tri]
    bottom = [(p[0], p[1], base) for p in tri]
    vertices = top + bottom
    faces = [(0, 1, 2), (3, 5, 4)]
    for i in range(3):
        j = (i + 1) % 3
        faces.append((i, 3 + i, 3 + j, j))
    return vertices, faces


def merged(tris, base):
    """One watertight mesh: the faces on top, the base and the walls
    along the boundary. Raises HostError when the faces do not make one
    surface (an edge used twice in the same direction or by more than two
    faces)."""
    index, vertices = {}, []

    def vid(p):
        key = (float(p[0]), float(p[1]), float(p[2]))
        if key not in index:
            index[key] = len(vertices)
            vertices.append(key)
        return index[key]

    corners = [tuple(vid(p) for p in t) for t in tris]
    directed = {}
    for ti, t in enumerate(corners):
        for k in range(3):
            e = (t[k], t[(k + 1) % 3])
            if e in directed:
                raise HostError("two faces of the model share an edge the same way (faces repeat or overlap): "
                                "run vexmont check first")
            directed[e] = (ti, k)
    # Where the model's boundary touches itself at a vertex (two holes
    # meeting at a corner), the faces around that vertex fall in separate
    # fans; each fan gets its own copy of the vertex, so that the walls that
    # meet there stay apart and every edge has two faces.
    parent = list(range(3 * len(corners)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for (a, b), (ti, k) in directed.items():
        other = directed.get((b, a))
        if other is not None:
            tj, kj = other
            for x, y in ((3 * ti + k, 3 * tj + (kj + 1) % 3), (3 * ti + (k + 1) % 3, 3 * tj + kj)):
                rx, ry = find(x), find(y)
                if rx != ry:
                    parent[rx] = ry
    copies = {}
    points = vertices
    vertices = []
    top = []
    for ti, t in enumerate(corners):
        ids = []
        for k in range(3):
            root = find(3 * ti + k)
            if root not in copies:
                copies[root] = len(vertices)
                vertices.append(points[t[k]])
            ids.append(copies[root])
        top.append(tuple(ids))
    directed = {(t[k], t[(k + 1) % 3]): True for t in top for k in range(3)}
    boundary = [e for e in directed if (e[1], e[0]) not in directed]
    # Each boundary vertex gets its copy on the base.
    low = {}

    def base_of(v):
        if v not in low:
            x, y, _ = vertices[v]
            low[v] = len(vertices)
            vertices.append((x, y, base))
        return low[v]

    faces = list(top)
    for t in top:
        faces.append(tuple(base_of(v) for v in (t[0], t[2], t[1])))
    for a, b in boundary:
        faces.append((a, base_of(a), base_of(b), b))
    _check_closed(faces)
    return vertices, faces


def _check_closed(faces):
    count = {}
    for f in faces:
        for k in range(len(f)):
            e = tuple(sorted((f[k], f[(k + 1) % len(f)])))
            count[e] = count.get(e, 0) + 1
    if any(n != 2 for n in count.values()):
        raise HostError("the model's faces do not make one surface (an edge is shared by more than two faces): "
                        "run vexmont check first")


def mesh_volume(vertices, faces):
    """The volume a closed, outward mesh encloses (faces fanned into triangles)."""
    v = np.asarray(vertices, dtype=np.float64)
    total = 0.0
    for f in faces:
        for k in range(1, len(f) - 1):
            a, b, c = v[f[0]], v[f[k]], v[f[k + 1]]
            total += np.dot(a, np.cross(b, c))
    return total / 6.0


def solid(path, *, base=None, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    export = Path(output) if output and Path(output).suffix.lower() in (".stl", ".obj") else None
    target = Path(output) if output and export is None else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("solid conversion cancelled; the drawing is unchanged")
    s = session.settings.section("acis")
    layer = s.text("calque").strip()
    if not export:
        check_room(drawing, [layer], "the solid", keep=handles_on(drawing, [s.text("calque1")]))
    tris = _upward(np.asarray(faces_of(drawing, s.text("calque1").strip())).reshape(-1, 3, 3))
    if not len(tris):
        raise HostError("the model's faces are all vertical: there is no volume to build")
    zmin = float(tris[:, :, 2].min())
    if base is None:
        base = math.floor(zmin) - 1.0
    if not math.isfinite(base) or base > zmin:
        raise HostError(f"--base {base:g}: the base must be a finite altitude at or below the model's lowest, {zmin:.3f}")
    from ezdxf.render import MeshBuilder, MeshVertexMerger

    if s.flag("volunique"):
        parts = [merged(tris, base)]
    else:
        parts = [prism(t, base) for t in tris]
    volume = sum(mesh_volume(v, f) for v, f in parts)
    if not export:
        make_room(drawing, [layer], "the solid", keep=handles_on(drawing, [s.text("calque1")]))
    everything = MeshVertexMerger() if export else None
    for vertices, faces in parts:
        m = MeshBuilder()
        m.vertices = [tuple(p) for p in vertices]
        m.faces = [tuple(f) for f in faces]
        if export:
            everything.add_mesh(mesh=m)
        else:
            m.render_mesh(drawing.msp, dxfattribs=drawing._attribs(layer, 0))
    result = SolidResult(len(tris), len(parts), base, volume, layer)
    if export:
        from ezdxf.addons import meshex

        text = meshex.stl_dumps(everything) if export.suffix.lower() == ".stl" else meshex.obj_dumps(everything)
        tmp = export.with_name(export.name + ".tmp")
        tmp.write_text(text, encoding="utf-8")
        tmp.replace(export)
        result.saved = export
    else:
        result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("solid", help="turn a model into a closed solid", description=HELP,
                            epilog="examples:\n  vexmont solid survey.dxf --batch\n"
                                   "  vexmont solid survey.dxf --base 100 -o terrain.stl --batch\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--base", metavar="Z", type=float, help="altitude of the solid's base")
    add_dialog_options(p)
    p.add_argument("-o", "--output", metavar="FILE",
                   help="FILE.stl or FILE.obj: write the solid there; another FILE: save the drawing with the "
                        "solids as FILE instead of replacing DRAWING")
    return run


def run(args, session):
    r = solid(args.drawing, base=args.base, output=args.output, session=session)
    print(f"{r.faces} faces down to {r.base:.3f}: {r.solids} solid{'s' if r.solids != 1 else ''}, "
          f"volume {r.volume:.3f} cubic units, on layer {r.layer}; saved {r.saved}")
