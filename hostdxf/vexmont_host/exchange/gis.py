"""GIS exports through OGR: contour lines as 3D line features with their
level and order, the model's triangles as 3D polygons. GeoPackage by
default; any vector format OGR writes, chosen by the file's extension.

A file is written whole in a private folder beside the target, then moved
into place, so a failed export never leaves half a file (or half of a
shapefile's companions) where the old one was.
"""

import math
import os
import shutil
import tempfile
from pathlib import Path

import numpy as np

from .. import HostError


class GISError(HostError):
    """The export cannot be made; nothing was written."""


def _ogr():
    try:
        from osgeo import gdal, ogr, osr
    except ImportError:
        raise GISError("GIS exports need GDAL's Python bindings (Debian package python3-gdal)") from None
    gdal.UseExceptions()
    ogr.UseExceptions()
    osr.UseExceptions()
    return gdal, ogr, osr


def driver_for(path):
    """The OGR driver that writes files with this extension."""
    gdal, ogr, _ = _ogr()
    ext = Path(path).suffix.lower().lstrip(".")
    if not ext:
        raise GISError(f"{path}: give the file an extension (.gpkg, .shp, .geojson, ...) to choose its format")
    preferred = {"gpkg": "GPKG", "shp": "ESRI Shapefile", "geojson": "GeoJSON", "json": "GeoJSON",
                 "fgb": "FlatGeobuf", "gml": "GML", "kml": "KML", "sqlite": "SQLite", "csv": "CSV"}
    if ext in preferred and ogr.GetDriverByName(preferred[ext]) is not None:
        return ogr.GetDriverByName(preferred[ext])
    for i in range(ogr.GetDriverCount()):
        d = ogr.GetDriver(i)
        meta = d.GetMetadata() or {}
        if meta.get("DCAP_VECTOR") != "YES" or meta.get("DCAP_CREATE") != "YES":
            continue
        if ext in (meta.get("DMD_EXTENSIONS") or meta.get("DMD_EXTENSION") or "").lower().split():
            return d
    raise GISError(f"{path}: no vector format of GDAL writes .{ext} files (try .gpkg, .shp or .geojson)")


def spatial_reference(crs):
    if not crs:
        return None
    _, _, osr = _ogr()
    srs = osr.SpatialReference()
    try:
        srs.SetFromUserInput(crs)
    except RuntimeError as e:
        raise GISError(f"{crs!r} is not a coordinate system GDAL knows: {e}") from None
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


def _write(path, layer_name, geom_type, fields, features, crs):
    """Writes one layer; `features` yields (attribute dict, geometry)."""
    gdal, ogr, _ = _ogr()
    path = Path(path)
    driver = driver_for(path)
    srs = spatial_reference(crs)
    folder = path.parent if str(path.parent) else Path(".")
    if not folder.is_dir():
        raise GISError(f"{folder}: no such folder; nothing was written")
    try:
        work = Path(tempfile.mkdtemp(prefix=f".{path.name}.", dir=folder))
    except OSError as e:
        raise GISError(f"cannot write in {folder}: {e.strerror}; nothing was written") from None
    try:
        tmp = work / path.name
        try:
            ds = driver.CreateDataSource(str(tmp))
            layer = ds.CreateLayer(layer_name, srs=srs, geom_type=geom_type)
            for name, kind in fields:
                layer.CreateField(ogr.FieldDefn(name, kind))
            defn = layer.GetLayerDefn()
            count = 0
            if hasattr(layer, "StartTransaction"):
                layer.StartTransaction()
            for attrs, geom in features:
                f = ogr.Feature(defn)
                for k, v in attrs.items():
                    f.SetField(k, v)
                f.SetGeometry(geom)
                layer.CreateFeature(f)
                count += 1
            if hasattr(layer, "CommitTransaction"):
                layer.CommitTransaction()
            ds.FlushCache()
            ds = None
        except RuntimeError as e:
            raise GISError(f"cannot write {path}: {e}; nothing was written") from None
        made = sorted(work.iterdir())
        for f in made:
            os.replace(f, folder / f.name)
        return count
    finally:
        shutil.rmtree(work, ignore_errors=True)


def export_contours(path, lines, crs=None):
    """`lines`: (points (n, 3), level, order, layer, closed) for each line."""
    _, ogr, _ = _ogr()

    def features():
        for k, (pts, level, order, layer, closed) in enumerate(lines, 1):
            g = ogr.Geometry(ogr.wkbLineString25D)
            for x, y, z in np.asarray(pts, dtype=np.float64).tolist():
                g.AddPoint(x, y, z)
            if closed and len(pts) > 2 and not np.array_equal(pts[0], pts[-1]):
                g.AddPoint(*[float(v) for v in pts[0]])
            yield {"id": k, "level": float(level), "order": int(order), "layer": layer}, g

    fields = [("id", ogr.OFTInteger), ("level", ogr.OFTReal), ("order", ogr.OFTInteger), ("layer", ogr.OFTString)]
    return _write(path, "contours", ogr.wkbLineString25D, fields, features(), crs)


def export_faces(path, triangles, layer_name="faces", crs=None):
    """`triangles`: (m, 3, 3) corners."""
    _, ogr, _ = _ogr()
    tri = np.asarray(triangles, dtype=np.float64).reshape(-1, 3, 3)

    def features():
        for k, t in enumerate(tri.tolist(), 1):
            ring = ogr.Geometry(ogr.wkbLinearRing25D if hasattr(ogr, "wkbLinearRing25D") else ogr.wkbLinearRing)
            for x, y, z in t + t[:1]:
                ring.AddPoint(x, y, z)
            g = ogr.Geometry(ogr.wkbPolygon25D)
            g.AddGeometry(ring)
            zs = [p[2] for p in t]
            u = np.subtract(t[1], t[0])
            v = np.subtract(t[2], t[0])
            n = np.cross(u, v)
            attrs = {"id": k, "zmin": min(zs), "zmax": max(zs)}
            if n[2] != 0:  # a vertical face has no slope in percent: left empty
                attrs["slope_pct"] = 100.0 * math.hypot(n[0], n[1]) / abs(n[2])
            yield attrs, g

    fields = [("id", ogr.OFTInteger), ("zmin", ogr.OFTReal), ("zmax", ogr.OFTReal), ("slope_pct", ogr.OFTReal)]
    return _write(path, layer_name, ogr.wkbPolygon25D, fields, features(), crs)
