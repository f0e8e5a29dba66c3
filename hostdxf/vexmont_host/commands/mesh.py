"""vexmont mesh: a regular grid draped over a terrain model (dialog 270),
drawn as 3D faces or polygon meshes, and optionally written as a GeoTIFF
of the grid's altitudes."""

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ..existing import handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import Session, _flat
from .. import progress
from ..bulk import read_drawing, save_drawing
from ..drawing import writable
from . import _display as d

DIALOG = 270
NODATA = -9999.0

HELP = """\
Drapes a regular grid over a terrain model (the 3D faces made by "vexmont
triangulate") and draws it: each cell of the grid whose four corners are
on the model becomes a 3D face, or the cells of each row become polygon
meshes. The grid covers the model's extent, or the rectangle given by
three corners with --corners: P0, then P1 along the grid's X direction,
then P2 after P1 along Y.

The mesh dialog sets the spacings in X and Y, a vertical exaggeration
factor (from the model's lowest altitude), an optional base altitude for
the grid nodes off the model (they are dropped otherwise), the layer, the
kind of objects and their grouping.

--geotiff FILE.tif also writes the grid's altitudes as a GeoTIFF (one
pixel per node, centred on it; no-data where a node is off the model); its
altitudes are those drawn, so exaggerated when the factor is not 1.
"""

EPILOG = """\
examples:
  vexmont mesh survey.dxf --faces-layer MNT
  vexmont mesh survey.dxf --batch --corners 1000000,2000000 1000800,2000000 1000800,2000600
  vexmont mesh survey.dxf --batch --faces-layer MNT --geotiff survey_grid.tif
"""


@dataclass
class MeshResult:
    layer: str
    faces_layer: str
    quads: int
    bands: list
    kind: str
    nx: int
    ny: int
    geotiff: Path | None = None
    saved: Path | None = None
    backup: Path | None = None


def frame_of(triangles, corners=None):
    """P0, P1, P2 (plan): the given corners, or the model's extent."""
    if corners:
        if len(corners) != 3:
            raise HostError("--corners takes three positions: P0, P1 (along X) and P2 (along Y)")
        return [tuple(map(float, c)) for c in corners]
    xmin, ymin, xmax, ymax = d.model_extent(triangles)
    return [(xmin, ymin), (xmax, ymin), (xmax, ymax)]


def grid_steps(frame, a, b):
    """The grid's step vectors u, v and node counts, as the engine makes them."""
    (x0, y0), (x1, y1), (x2, y2) = frame
    lx, ly = math.hypot(x1 - x0, y1 - y0), math.hypot(x2 - x1, y2 - y1)
    u = np.array([(a / lx) * (x1 - x0), (a / lx) * (y1 - y0)]) if lx > 0 else np.zeros(2)
    v = np.array([(b / ly) * (x2 - x1), (b / ly) * (y2 - y1)]) if ly > 0 else np.zeros(2)
    nx = int(np.rint(lx / a)) + 1
    ny = int(np.rint(ly / b)) + 1
    return u, v, nx, ny


def node_grid(quads, frame, u, v, nx, ny, low):
    """The nodes' altitudes (ny, nx) from the quadrilaterals' corners; NaN
    where no quadrilateral has the node, and where a node has the base
    altitude (below the model's lowest)."""
    z = np.full((ny, nx), np.nan)
    if not len(quads):
        return z
    pts = quads.reshape(-1, 3)
    basis = np.column_stack([u, v])
    ij = np.linalg.solve(basis, (pts[:, :2] - np.asarray(frame[0])).T).T if np.linalg.det(basis) != 0 else None
    if ij is None:
        return z
    i = np.rint(ij[:, 0]).astype(int)
    j = np.rint(ij[:, 1]).astype(int)
    ok = (i >= 0) & (i < nx) & (j >= 0) & (j < ny)
    z[j[ok], i[ok]] = pts[ok, 2]
    z[z < low] = np.nan
    return z


def write_geotiff(path, z, frame, u, v):
    """Node (i, j) is the centre of pixel (column i, row ny - 1 - j), so that
    a frame along +x and +y gives a north-up picture."""
    try:
        from osgeo import gdal
    except ImportError:
        raise HostError("writing a GeoTIFF needs GDAL's Python bindings (Debian package python3-gdal)") from None
    gdal.UseExceptions()
    path = Path(path)
    if path.exists() and not writable(path):
        raise HostError(f"{path} is read-only; the GeoTIFF was not written")
    ny, nx = z.shape
    p0 = np.asarray(frame[0], dtype=float)
    top = p0 + (ny - 1) * v  # the centre of pixel (0, 0)
    origin = top - 0.5 * u + 0.5 * v
    tmp = path.with_name(f".{path.name}.tmp.tif")
    ds = gdal.GetDriverByName("GTiff").Create(str(tmp), nx, ny, 1, gdal.GDT_Float64, ["COMPRESS=DEFLATE"])
    try:
        ds.SetGeoTransform((origin[0], u[0], -v[0], origin[1], u[1], -v[1]))
        ds.SetMetadataItem("AREA_OR_POINT", "Point")
        band = ds.GetRasterBand(1)
        band.SetNoDataValue(NODATA)
        band.WriteArray(np.where(np.isnan(z), NODATA, z)[::-1, :])
        band.FlushCache()
    finally:
        ds = None
    tmp.replace(path)
    return path


def _runs(band_quads):
    """The band's quadrilaterals in runs of neighbours (each shares its left
    side with the previous one's right side)."""
    runs, run = [], []
    for q in band_quads:
        if run and not (np.array_equal(q[0], run[-1][1]) and np.array_equal(q[3], run[-1][2])):
            runs.append(run)
            run = []
        run.append(q)
    if run:
        runs.append(run)
    return runs


def mesh(path, *, faces_layer=None, corners=None, geotiff=None, output=None, session=None):
    """Drapes the mesh of dialog 270 over the model held by a layer of 3D faces."""
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    triangles, faces_layer = d.model_triangles(session, drawing, faces_layer)
    frame = frame_of(triangles, corners)
    d.send_model(session, triangles)
    eng.AXData = _flat([(x, y, 0.0) for x, y in frame])
    if session.lance(DIALOG) != 1:
        raise Cancelled("mesh cancelled; the drawing is unchanged")
    s = session.settings.section("mailles")
    layer = s.text("calque").strip()
    if not layer:
        raise HostError("the mesh settings name no layer (section mailles, calque)")
    counts = [int(c) for c in np.asarray(eng.AXData).reshape(-1)]
    total = sum(counts)
    quads = d.doubles(eng.AXPoints if total else [], 12 * total, "the mesh").reshape(total, 4, 3)
    polymesh = s.flag("maille1") and not s.flag("maille2")
    group = [] if s.flag("groupe") else None
    make_room(drawing, [layer], "the mesh", keep=handles_on(drawing, [faces_layer]))
    drawing.ensure_layer(layer)
    msp = drawing.msp
    at = 0
    for n in progress.each(counts, "drawing the mesh", unit=" rows"):
        band = quads[at:at + n]
        at += n
        if polymesh:
            for run in _runs(band):
                m = msp.add_polymesh(size=(2, len(run) + 1), dxfattribs={"layer": layer})
                for c, q in enumerate(run):
                    m.set_mesh_vertex((0, c), tuple(q[0]))
                    m.set_mesh_vertex((1, c), tuple(q[3]))
                m.set_mesh_vertex((0, len(run)), tuple(run[-1][1]))
                m.set_mesh_vertex((1, len(run)), tuple(run[-1][2]))
                if group is not None:
                    group.append(m)
        else:
            for q in band:
                f = msp.add_3dface([tuple(p) for p in q], dxfattribs={"layer": layer})
                if group is not None:
                    group.append(f)
    if group:
        drawing.doc.groups.new().set_data(group)
    u, v, nx, ny = grid_steps(frame, s.number("m2x"), s.number("m2y"))
    result = MeshResult(layer, faces_layer, total, counts[:-2], "polygon meshes" if polymesh else "3D faces", nx, ny)
    if geotiff:
        low = float(np.asarray(triangles)[:, :, 2].min())
        result.geotiff = write_geotiff(geotiff, node_grid(quads, frame, u, v, nx, ny, low), frame, u, v)
    result.saved, result.backup = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser(
        "mesh", help="drape a regular grid over a terrain model",
        description=HELP, epilog=EPILOG, formatter_class=formatter,
    )
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the model-selection dialog)")
    p.add_argument("--corners", metavar="X,Y", nargs=3, help="three corners of the grid: P0, P1 along X, P2 along Y")
    p.add_argument("--geotiff", metavar="FILE.tif", help="also write the grid's altitudes as a GeoTIFF")
    add_dialog_options(p)
    add_output(p, "mesh")
    return run


def run(args, session, choose_ui):
    corners = [d.parse_position(c) for c in args.corners] if args.corners else None
    choose_ui(args)
    r = mesh(args.drawing, faces_layer=args.faces_layer, corners=corners, geotiff=args.geotiff,
             output=args.output, session=session)
    extra = f"; altitudes in {r.geotiff}" if r.geotiff else ""
    print(f"{r.saved}: {r.quads} cells as {r.kind} on layer {r.layer}, grid of {r.nx} x {r.ny} nodes{extra}")
