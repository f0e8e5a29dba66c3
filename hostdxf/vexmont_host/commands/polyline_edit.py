"""What the polyline commands share: the 3D polylines they work on, changing
an entity's vertices in place (so that it keeps its handle, layer and every
property), erasing an entity, and the command-line options they have in
common."""

import numpy as np

from .. import HostError
from ..drawing import DrawingError, split_layer_list


def layer_filter(text):
    """The layers named by a --layer option, or None for every layer."""
    if text is None:
        return None
    layers = split_layer_list(text)
    if not layers:
        raise HostError("--layer names no layer")
    return layers


def polylines_3d(drawing, layers):
    """The 3D polylines of the layers (every layer when None) that have at
    least one vertex, in drawing order."""
    return [p for p in drawing.polylines(layers, kinds=("3d",)) if len(p.points)]


def _entity(drawing, handle):
    entity = drawing.doc.entitydb.get(handle)
    if entity is None or entity.dxftype() != "POLYLINE":
        raise DrawingError(f"{drawing.path}: no 3D polyline with handle {handle}")
    return entity


def set_points(drawing, handle, points):
    """Replaces the vertices of the 3D polyline `handle` with `points` (n, 3)."""
    entity = _entity(drawing, handle)
    pts = np.asarray(points, dtype=np.float64).reshape(-1, 3)
    # The vertices are entities of their own: they leave the database with
    # the list, and the new ones get handles of their own.
    for vertex in entity.vertices:
        drawing.doc.entitydb.delete_entity(vertex)
    entity.vertices.clear()
    entity.append_vertices([tuple(float(v) for v in p) for p in pts])


def erase(drawing, handle):
    drawing.msp.delete_entity(_entity(drawing, handle))
