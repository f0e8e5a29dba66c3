"""What the query commands share: the model's faces as the engine takes
them, positions typed on the command line, and the engine's arrays read
back as numbers."""

import math

import numpy as np

from ..existing import check_room, handles_on, make_room
from .. import Cancelled, HostError
from ..conversations import MODEL_SELECTION_DIALOG, _flat


def parse_position(text, what="position"):
    """"X,Y" (or "X,Y,Z") as floats; a clear error for anything else."""
    parts = [p.strip() for p in str(text).split(",")]
    try:
        values = [float(p) for p in parts]
    except ValueError:
        values = []
    if len(values) not in (2, 3) or not all(math.isfinite(v) for v in values):
        raise HostError(f"{text!r} is not a {what}: write it as X,Y")
    return values[0], values[1]


def add_positions_option(parser, what):
    """--at X,Y, repeated: the positions a CAD user would pick on the model."""
    parser.add_argument("--at", metavar="X,Y", action="append", default=[], required=True,
                        help=f"{what} (repeat; write --at=X,Y when X is negative)")


def parse_positions(positions, what):
    """The positions given with --at, at least one."""
    picks = [parse_position(p) for p in positions]
    if not picks:
        raise HostError(f"give at least one {what} with --at X,Y")
    return picks


def draw_circles(drawing, section, marks, what):
    """Circles of the section's radius (rayon) around each point of marks
    [(layer, colour, points (n, 3))], the layers emptied first when the
    section asks (effcalq)."""
    radius = section.number("rayon", 0.0)
    if not radius > 0:
        raise HostError(f"the circle radius of the {what} settings (rayon) must be above 0")
    make_room(drawing, [layer for layer, _, _ in marks], f"the {what}", empties=section.flag("effcalq"),
              keep=handles_on(drawing, [section.text("calque1")]))
    for layer, colour, points in marks:
        for x, y, z in points:
            drawing.msp.add_circle((x, y, z), radius, dxfattribs=attribs(drawing, layer, colour))


def circle_layers_free(drawing, section, layers, what):
    """The check of draw_circles on its layers, before the engine computes
    the points the circles go round."""
    check_room(drawing, layers, f"the {what}", empties=section.flag("effcalq"),
               keep=handles_on(drawing, [section.text("calque1")]))


def faces_of(drawing, layer):
    """The triangles of the model's 3D faces on `layer`, (n, 9)."""
    faces = drawing.faces([layer])
    triangles = [t for f in faces for t in f.triangles()]
    if not triangles:
        raise HostError(f"layer {layer} holds no 3D face: build the model first (vexmont triangulate)")
    return _flat(np.array(triangles))


def choose_model_layer(session, faces_layer):
    """The layer of the model: given, or asked with the model-selection dialog."""
    if faces_layer:
        return faces_layer
    if session.lance(MODEL_SELECTION_DIALOG) != 1:
        raise Cancelled("model selection cancelled; the drawing is unchanged")
    layer = session.settings.section("selectionmnt").text("calque1").strip()
    if not layer:
        raise HostError("the model selection names no layer (calque1)")
    return layer


def numbers(value):
    """An engine array (of doubles or of variants) as a float array."""
    if value is None:
        return np.zeros(0)
    return np.asarray([float(v) for v in np.asarray(value, dtype=object).ravel()], dtype=np.float64)


def attribs(drawing, layer, colour=0):
    return drawing._attribs(layer, colour)
