"""What the check commands share: the model's faces with their
handles, the survey points the settings name, the marker block."""

import numpy as np

from .. import HostError
from ..conversations import _flat


def faces_with_handles(drawing, layer):
    """(triangles (n, 9) flat, handles (n,)) of the 3D faces on `layer`; a
    face with four corners gives two triangles with its handle."""
    triangles, handles = [], []
    for f in drawing.faces([layer]):
        for t in f.triangles():
            triangles.append(t)
            handles.append(f.handle)
    if not triangles:
        raise HostError(f"layer {layer or '(none)'} holds no 3D face: build the model first (vexmont triangulate)")
    return _flat(np.array(triangles)), handles


def survey_points(drawing, section):
    """The entities that count as points (POINT, INSERT or both, from the
    radio buttons `points`, `blocs`, `pointsblocs`) with their positions."""
    kinds = ["POINT"]
    if section.flag("blocs"):
        kinds = ["INSERT"]
    elif section.flag("pointsblocs"):
        kinds = ["POINT", "INSERT"]
    entities, xyz = [], []
    for e in drawing.msp:
        kind = e.dxftype()
        if kind not in kinds:
            continue
        p = e.dxf.location if kind == "POINT" else e.ocs().to_wcs(e.dxf.insert)
        entities.append(e)
        xyz.append((float(p[0]), float(p[1]), float(p[2])))
    return entities, np.array(xyz, dtype=np.float64).reshape(-1, 3)


MARK_BLOCK = "MARQUE"


def marker_block(drawing):
    """The block 'MARQUE' (a circle and a cross of unit size), made once."""
    doc = drawing.doc
    if MARK_BLOCK not in doc.blocks:
        b = doc.blocks.new(MARK_BLOCK)
        b.add_circle((0, 0), 0.5)
        b.add_line((-0.5, -0.5), (0.5, 0.5))
        b.add_line((-0.5, 0.5), (0.5, -0.5))
    return MARK_BLOCK


def mark(drawing, positions, layer, size, colour=1):
    block = marker_block(drawing)
    attribs = drawing._attribs(layer, colour)
    for x, y, z in positions:
        drawing.msp.add_blockref(block, (x, y, z), dxfattribs={**attribs, "xscale": size, "yscale": size, "zscale": size})
    return len(positions)
