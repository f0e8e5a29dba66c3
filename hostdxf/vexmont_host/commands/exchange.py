"""Exchange with the other tools of a survey: LandXML surfaces in and out,
survey point files in."""

import numpy as np

from .. import HostError
from .. import progress
from ..bulk import read_drawing, save_drawing
from ..drawing import Drawing

# $INSUNITS of a DXF drawing and LandXML's names for the same lengths.
_INSUNITS_TO_LANDXML = {1: "inch", 2: "foot", 3: "mile", 4: "millimeter", 5: "centimeter", 6: "meter",
                        7: "kilometer", 21: "USSurveyFoot"}
_LANDXML_TO_INSUNITS = {v: k for k, v in _INSUNITS_TO_LANDXML.items()}

LANDXML_IMPORT_HELP = """\
Draws the surfaces of a LandXML file (the exchange format of civil CAD and
machine control) as 3D faces. Faces marked invisible in the file are not
part of the surface and are left out. Each surface goes to a layer of its
own name unless --layer names one layer for all. The drawing is created
when it does not exist.

The file's lengths are taken in its unit (<Units>); a drawing without
units takes the file's, a drawing in other units gets the surfaces
converted into them.
"""

LANDXML_EXPORT_HELP = """\
Writes the 3D faces of a layer (a terrain model) as one LandXML 1.2 TIN
surface with shared points: corners at the same altitude within 1e-6 of
each other in plan are one point. The surface states its plan and surface
areas and its lowest and highest elevation; the file's unit is the
drawing's (metres when the drawing has none).
"""

POINTS_IMPORT_HELP = """\
Draws the points of a survey point file (as total stations and GNSS
controllers export them) as POINT entities, with the point's number and
description as texts beside it, or as block references whose attributes
hold the number, the description and the elevation (--as blocks).

FORMAT names the columns in order: P number or name, N northing, E
easting, Z elevation, D description (the rest of the line), or X Y Z.
Fields are separated by commas, semicolons, tabs or blanks, found from the
file unless --delimiter is given; a header line is recognised and skipped.
A line whose coordinates are not numbers stops the import with its line
number; the drawing is left as it was.
"""


def _faces_layer(drawing, layer):
    faces = drawing.faces([layer] if layer else None)
    if layer is None:
        layers = sorted({f.layer for f in faces}, key=str.casefold)
        if len(layers) > 1:
            raise HostError(f"{drawing.path} has 3D faces on several layers ({', '.join(layers)}): "
                            "name the model's with --faces-layer")
        layer = layers[0] if layers else None
    if not faces:
        where = f"on layer {layer}" if layer else "in the drawing"
        raise HostError(f"{drawing.path}: no 3D faces {where}")
    return faces, layer


def _layer_name(surface_name):
    bad = '<>/\\":;?*|=`,'
    name = "".join("_" if c in bad or ord(c) < 32 else c for c in surface_name).strip()
    return name or "SURFACE"


def _open_or_new(path):
    from pathlib import Path

    if Path(path).exists():
        return read_drawing(path), False
    return Drawing.new(path), True


def landxml_import(args):
    from ..exchange import landxml

    doc = landxml.read(args.file)
    if not doc.surfaces:
        raise HostError(f"{args.file} holds no surface")
    chosen = doc.choose(args.surface)
    drawing, created = _open_or_new(args.drawing)
    units = drawing.doc.header.get("$INSUNITS", 0)
    factor = 1.0
    if units in _INSUNITS_TO_LANDXML:
        factor = landxml.LINEAR_UNITS[doc.linear_unit] / landxml.LINEAR_UNITS[_INSUNITS_TO_LANDXML[units]]
    else:
        drawing.doc.header["$INSUNITS"] = _LANDXML_TO_INSUNITS.get(doc.linear_unit, 6)
    lines = []
    for s in chosen:
        corners = s.corners() * factor
        if len(corners) == 0:
            lines.append(f"surface {s.name!r}: no faces, nothing drawn")
            continue
        layer = args.layer or _layer_name(s.name)
        for c in progress.each(corners, f"drawing surface {s.name}", unit=" faces"):
            drawing.add_face(c, layer)
        plan, surf = landxml.areas(corners)
        hidden = f", {s.invisible} invisible left out" if s.invisible else ""
        lines.append(f"surface {s.name!r}: {len(corners)} faces on layer {layer}{hidden}; "
                     f"plan area {plan:.3f}, surface area {surf:.3f}")
    target, _ = save_drawing(drawing, args.output)
    if factor != 1.0:
        print(f"{args.file}: lengths in {doc.linear_unit}, converted by {factor:g} into the drawing's units")
    for line in lines:
        print(f"{target}: {line}")


def landxml_export(args):
    from ..exchange import landxml

    drawing = read_drawing(args.drawing)
    faces, layer = _faces_layer(drawing, args.faces_layer)
    corners = np.array([t for f in faces for t in f.triangles()], dtype=np.float64).reshape(-1, 3, 3)
    unit = _INSUNITS_TO_LANDXML.get(drawing.doc.header.get("$INSUNITS", 0), "meter")
    name = args.name or layer
    with progress.bulk_stage("writing the LandXML file"):
        points, tri, plan, surf = landxml.write(args.file, corners, name=name, linear_unit=unit)
    print(f"{args.file}: surface {name!r} of {len(tri)} faces and {len(points)} points from layer {layer}; "
          f"plan area {plan:.3f}, surface area {surf:.3f} (square {unit}s)")


def points_import(args):
    from ..exchange import pointfile

    pts = pointfile.read(args.file, args.format, args.delimiter)
    if len(pts.xyz) == 0:
        raise HostError(f"{args.file} holds no points")
    drawing, _ = _open_or_new(args.drawing)
    layer = args.layer
    text_layer = args.text_layer or f"{layer}_TEXT"
    height = args.text_height
    if args.as_ == "blocks":
        _define_point_block(drawing, args.block, height)
    for k, (x, y, z) in enumerate(pts.xyz.tolist()):
        name = pts.names[k] if pts.names is not None else ""
        desc = pts.descriptions[k] if pts.descriptions is not None else ""
        if args.as_ == "blocks":
            drawing.ensure_layer(layer)
            ref = drawing.msp.add_blockref(args.block, (x, y, z), dxfattribs={"layer": layer})
            ref.add_auto_attribs({"NUMBER": name, "DESC": desc, "ELEV": f"{z:.3f}"})
        else:
            drawing.ensure_layer(layer)
            drawing.msp.add_point((x, y, z), dxfattribs={"layer": layer})
            label = " ".join(t for t in (name, desc) if t)
            if label and height > 0:
                drawing.ensure_layer(text_layer)
                drawing.msp.add_text(label, height=height, dxfattribs={
                    "layer": text_layer, "insert": (x + height * 0.5, y + height * 0.5, z)})
    target, _ = save_drawing(drawing, args.output)
    skipped = " (header line skipped)" if pts.header else ""
    print(f"{target}: {len(pts.xyz)} points from {args.file}{skipped} on layer {layer}")


def _define_point_block(drawing, name, height):
    doc = drawing.doc
    if name in doc.blocks:
        return
    block = doc.blocks.new(name=name)
    block.add_point((0, 0, 0))
    h = height if height > 0 else 0.2
    for tag, dy in (("NUMBER", 0.5), ("DESC", -1.0), ("ELEV", -2.5)):
        block.add_attdef(tag, (h * 0.5, h * dy), dxfattribs={"height": h})


EXPORT_HELP = """\
Writes the model of a drawing for GIS software (QGIS, ArcGIS, ...): the
contour lines as 3D line features with their level and their order (1 for
the coarsest order of the contour model), and the model's triangles as 3D
polygons with their lowest and highest altitude and their slope in percent.
GeoPackage by default; the extension chooses any vector format GDAL writes
(.shp, .geojson, .fgb, ...). An existing file is replaced whole.

The contour lines are those of the layers of the active orders of your
current contour model (as "vexmont contours" drew them), or of the layers
given with --contour-layers, in order, coarsest first.
"""


def _contour_layers(args):
    if args.contour_layers:
        from ..drawing import split_layer_list

        return [(name, k, 0.0) for k, name in enumerate(split_layer_list(args.contour_layers), 1)]
    from ..settings import SettingsStore, section_key

    try:
        store = SettingsStore()
        name = store.section("courbes").text("modele").strip()
        if not name:
            # No contour dialog confirmed yet: a store with one model means it.
            models = list(store.key(section_key("courbes\\modeles")).values)
            if len(models) != 1:
                raise HostError("no contour model chosen yet")
            name = models[0]
        model = store.contour_model(name)
    except HostError as e:
        raise HostError(f"the contour model cannot be read from your settings ({e}); "
                        "name the contour layers with --contour-layers") from None
    layers = [(order.layer, k, order.interval) for k, order in enumerate(model.orders, 1)
              if order.active and order.interval > 0]
    if not layers:
        raise HostError(f"the contour model {model.name!r} has no active order; name the layers with --contour-layers")
    return layers


def _order_of(layers, layer, level):
    """The order a line belongs to: as the contour command draws each line
    once, by the coarsest order whose interval divides its level; on a layer
    named by hand, the layer's place in the list."""
    fallback = None
    for name, k, interval in layers:
        if name.casefold() != layer.casefold():
            continue
        if interval <= 0:
            return k
        q = level / interval
        if abs(q - round(q)) <= 1e-6 * max(1.0, abs(q)):
            return k
        fallback = k
    return fallback


def _contour_lines(drawing, layers):
    names = list(dict.fromkeys(name for name, _, _ in layers))
    wanted = {n.casefold() for n in names}
    lines = []
    for line in drawing.polylines(names):
        if len(line.points) >= 2:
            level = float(line.points[0][2])
            lines.append((line.points, level, _order_of(layers, line.layer, level), line.layer, line.closed))
    for e in drawing.msp.query("SPLINE"):
        if e.dxf.layer.casefold() not in wanted:
            continue
        pts = np.array([tuple(p) for p in e.flattening(0.01)], dtype=np.float64).reshape(-1, 3)
        if len(pts) >= 2:
            level = float(pts[0][2])
            lines.append((pts, level, _order_of(layers, e.dxf.layer, level), e.dxf.layer, e.closed))
    return lines


def gis_export(args):
    from ..exchange import gis

    if not args.contours and not args.faces:
        raise HostError("say what to export: --contours FILE, --faces FILE or both")
    drawing = read_drawing(args.drawing)
    gis.spatial_reference(args.crs)  # a wrong system is refused before anything is written
    if args.faces:
        faces, layer = _faces_layer(drawing, args.faces_layer)
        corners = np.array([t for f in faces for t in f.triangles()], dtype=np.float64).reshape(-1, 3, 3)
        with progress.bulk_stage("writing the faces"):
            n = gis.export_faces(args.faces, corners, layer_name=layer, crs=args.crs)
        print(f"{args.faces}: {n} triangles of layer {layer}")
    if args.contours:
        layers = _contour_layers(args)
        lines = _contour_lines(drawing, layers)
        if not lines:
            raise HostError(f"{drawing.path}: no contour lines on {', '.join(dict.fromkeys(n for n, _, _ in layers))}")
        with progress.bulk_stage("writing the contour lines"):
            n = gis.export_contours(args.contours, lines, crs=args.crs)
        print(f"{args.contours}: {n} contour lines of layers {', '.join(dict.fromkeys(n for n, _, _ in layers))}")


VIEW_HELP = """\
Writes a 3D view of the model as one HTML file that any browser opens,
with no network needed: the faces shaded and coloured by altitude, the
contour lines and break lines over them; drag to orbit, right-drag (or
shift-drag) to pan, the wheel to zoom; a slider sets the vertical
exaggeration, and the altitude under the cursor is shown.

The contour lines are those of the layers of your current contour model
(or --contour-layers); the break lines are the drawing's 3D polylines
(or those of --line-layers).
"""


def view(args):
    from ..exchange.view import write_view

    drawing = read_drawing(args.drawing)
    faces, layer = _faces_layer(drawing, args.faces_layer)
    corners = np.array([t for f in faces for t in f.triangles()], dtype=np.float64).reshape(-1, 3, 3)
    try:
        layers = _contour_layers(args)
    except HostError as e:
        if args.contour_layers:
            raise
        layers = []
        print(f"vexmont: no contour lines in the view: {e}")
    contours = [np.vstack([pts, pts[:1]]) if closed and len(pts) > 2 else pts
                for pts, _, _, _, closed in (_contour_lines(drawing, layers) if layers else [])]
    breaks = []
    from ..drawing import split_layer_list

    line_layers = split_layer_list(args.line_layers) if args.line_layers else None
    for line in drawing.polylines(line_layers, kinds=("3d",)):
        pts = line.points
        if line.closed and len(pts) > 2:
            pts = np.vstack([pts, pts[:1]])
        breaks.append(pts)
    title = args.title or f"{drawing.path.name}: {layer}"
    n, n_contours, n_breaks = write_view(args.output, corners, contours, breaks, title)
    print(f"{args.output}: 3D view of {n} triangles of layer {layer}, {len(contours)} contour lines "
          f"({n_contours} segments), {len(breaks)} break lines ({n_breaks} segments)")


def register(commands, formatter):
    """Adds the exchange commands to the vexmont command line; returns their
    handlers by command name."""
    from ..exchange.pointfile import FORMATS

    li = commands.add_parser("landxml-import", help="draw the surfaces of a LandXML file as 3D faces",
                             description=LANDXML_IMPORT_HELP, formatter_class=formatter,
                             epilog="example:\n  vexmont landxml-import ground.xml survey.dxf --surface EG --layer MNT\n")
    li.add_argument("file", metavar="FILE.xml", help="the LandXML file")
    li.add_argument("drawing", metavar="DRAWING", help="the DXF drawing to draw into (created if missing)")
    li.add_argument("--surface", metavar="NAME", action="append", help="only this surface (repeatable)")
    li.add_argument("--layer", metavar="LAYER", help="one layer for every surface's faces")
    li.add_argument("-o", "--output", metavar="FILE", help="save as FILE instead of replacing DRAWING")

    le = commands.add_parser("landxml-export", help="write the 3D faces of a layer as a LandXML surface",
                             description=LANDXML_EXPORT_HELP, formatter_class=formatter,
                             epilog="example:\n  vexmont landxml-export survey.dxf ground.xml --faces-layer MNT --name EG\n")
    le.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    le.add_argument("file", metavar="FILE.xml", help="the LandXML file to write")
    le.add_argument("--faces-layer", metavar="LAYER", help="the layer of the faces (needed when several have faces)")
    le.add_argument("--name", metavar="NAME", help="the surface's name (default: the layer's)")

    pi = commands.add_parser("points-import", help="draw the points of a survey point file",
                             description=POINTS_IMPORT_HELP, formatter_class=formatter,
                             epilog="example:\n  vexmont points-import job12.csv survey.dxf --format PNEZD --layer TOPO\n")
    pi.add_argument("file", metavar="FILE", help="the point file (text, one point a line)")
    pi.add_argument("drawing", metavar="DRAWING", help="the DXF drawing to draw into (created if missing)")
    pi.add_argument("--format", default="PNEZD", type=str.upper, choices=list(FORMATS),
                    help="the columns in order (default PNEZD)")
    pi.add_argument("--delimiter", choices=[",", ";", "tab", "space"],
                    help="the field separator (default: found from the file)")
    pi.add_argument("--layer", default="POINTS", help="the points' layer (default POINTS)")
    pi.add_argument("--as", dest="as_", choices=("points", "blocks"), default="points",
                    help="POINT entities with texts (default) or block references with attributes")
    pi.add_argument("--block", default="SURVEY_POINT", help="the block's name with --as blocks")
    pi.add_argument("--text-layer", metavar="LAYER", help="the layer of the texts (default LAYER_TEXT)")
    pi.add_argument("--text-height", type=float, default=0.2, help="text height, 0 for no texts (default 0.2)")
    pi.add_argument("-o", "--output", metavar="FILE", help="save as FILE instead of replacing DRAWING")
    ex = commands.add_parser("export", help="write contour lines and triangles for GIS software",
                             description=EXPORT_HELP, formatter_class=formatter,
                             epilog="example:\n  vexmont export survey.dxf --contours cn.gpkg --faces tin.gpkg --crs EPSG:2154\n")
    ex.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the model")
    ex.add_argument("--contours", metavar="OUT", help="the file of the contour lines (e.g. contours.gpkg)")
    ex.add_argument("--faces", metavar="OUT", help="the file of the triangles (e.g. tin.gpkg)")
    ex.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces")
    ex.add_argument("--contour-layers", metavar="L1,L2", help="the contour layers, coarsest order first")
    ex.add_argument("--crs", metavar="EPSG:NNNN", help="the coordinate system of the drawing, recorded in the files")
    vw = commands.add_parser("view", help="write a 3D view of the model (one HTML file)",
                             description=VIEW_HELP, formatter_class=formatter,
                             epilog="example:\n  vexmont view survey.dxf -o survey.html\n")
    vw.add_argument("drawing", metavar="DRAWING", help="the DXF drawing of the model")
    vw.add_argument("-o", "--output", metavar="FILE.html", required=True, help="the page to write")
    vw.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces")
    vw.add_argument("--contour-layers", metavar="L1,L2", help="the contour layers to show")
    vw.add_argument("--line-layers", metavar="L1,L2", help="only the 3D polylines of these layers")
    vw.add_argument("--title", help="the page's title")
    return {"view": view, "export": gis_export, "landxml-import": landxml_import, "landxml-export": landxml_export, "points-import": points_import}
