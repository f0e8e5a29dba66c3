"""What the display commands (colour, arrows, slope labels, mesh) share:
the model's faces, the colour models, the arrow block and the class legend
kept in the drawing for the picture."""

import math
from dataclasses import dataclass

import numpy as np

from .. import HostError
from ..colours import to_dxf
from ..conversations import MODEL_SELECTION_DIALOG, Cancelled, _flat
from ..settings import SettingsError, section_key

ARROW_BLOCK = "VX_FLECHE"
TEXT_STYLE = "VX_TEXTE"
LEGEND_RECORD = "VEXMONT_LEGENDS"


def parse_position(text):
    """A plan position "X,Y"."""
    parts = [p.strip() for p in text.split(",")]
    try:
        values = [float(p) for p in parts]
    except ValueError:
        values = []
    if len(values) != 2 or not all(math.isfinite(v) for v in values):
        raise HostError(f"{text!r} is not a position: write it as X,Y (--at=X,Y when X is negative)")
    return values


def model_triangles(session, drawing, faces_layer):
    """The triangles of the model's 3D faces (n, 3, 3) and the layer they
    come from; the model-selection dialog asks for the layer when none is
    named."""
    if faces_layer is None:
        if session.lance(MODEL_SELECTION_DIALOG) != 1:
            raise Cancelled("model selection cancelled; the drawing is unchanged")
        selection = session.settings.section("selectionmnt")
        faces_layer = selection.text("calque1").strip()
        if not faces_layer:
            raise HostError("the model selection names no layer (calque1)")
    triangles = [t for f in drawing.faces([faces_layer]) for t in f.triangles()]
    if not triangles:
        raise HostError(f"layer {faces_layer} holds no 3D face: build the model first (vexmont triangulate)")
    return np.asarray(triangles, dtype=np.float64).reshape(-1, 3, 3), faces_layer


def send_model(session, triangles):
    session.engine.AXPoints = _flat(triangles)


@dataclass(frozen=True)
class ColourModel:
    name: str
    colours: tuple  # ten (active, engine colour index)


def parse_colour_model(name, data):
    """A colour model from its stored form: ten pairs flag|colour|."""
    fields = data.split("|")
    if len(fields) < 20:
        raise SettingsError(f"colour model {name!r}: {len(fields)} fields where 20 are needed")
    try:
        colours = tuple((fields[2 * k] == "1", int(fields[2 * k + 1])) for k in range(10))
    except ValueError:
        raise SettingsError(f"colour model {name!r} cannot be read ({data!r})") from None
    return ColourModel(name, colours)


def colour_model(store, section, name):
    """The colour model of that name in the section's store (as the dialog
    left it: the name is the section's "modele")."""
    models = store.key(section_key(section + "\\modeles")).values
    data = models.get(name)
    if data is None:
        folded = [v for k, v in models.items() if k.casefold() == name.casefold()]
        data = folded[0] if folded else None
    if not isinstance(data, str):
        known = ", ".join(sorted(models)) or "none"
        raise SettingsError(f"the colour model {name!r} is not in the store {section}\\modeles (models: {known})")
    return parse_colour_model(name, data)


def doubles(value, count=None, what="the engine's answer"):
    a = np.asarray(value if value is not None else [], dtype=np.float64).reshape(-1)
    if count is not None and a.size != count:
        raise HostError(f"{what} holds {a.size} numbers where {count} were expected")
    return a


def ensure_arrow_block(doc):
    """An arrow one drawing unit long pointing along +y from its base at the
    origin, drawn in the colour of its insert (BYBLOCK)."""
    if ARROW_BLOCK not in doc.blocks:
        block = doc.blocks.new(ARROW_BLOCK)
        attribs = {"color": 0}
        block.add_line((0, -0.5), (0, 0.25), dxfattribs=attribs)
        block.add_solid([(-0.15, 0.2), (0.15, 0.2), (0, 0.5), (0, 0.5)], dxfattribs=attribs)
    return ARROW_BLOCK


def text_style(doc):
    """The style of the texts the display commands write, on a font that
    every system has (the drawing's Standard style names a CAD font)."""
    if TEXT_STYLE not in doc.styles:
        doc.styles.new(TEXT_STYLE, dxfattribs={"font": "DejaVuSans.ttf"})
    return TEXT_STYLE


def downhill_degrees(angrad):
    """The direction, in degrees counter-clockwise from +x, in which a face
    of slope direction AngRad (the engine's) goes down: an arrow drawn along
    +y and turned by AngRad points there."""
    return math.degrees(angrad) + 90.0


def legend_entries(doc):
    """The class legends the display commands keep in the drawing: per
    layer, (title, [(dxf colour, text)])."""
    if LEGEND_RECORD not in doc.rootdict:
        return {}
    record = doc.rootdict[LEGEND_RECORD]
    legends = {}
    for code, value in record.tags:
        if code != 1:
            continue
        layer, title, colour, text = (value.split("\t") + ["", "", "", ""])[:4]
        try:
            colour = int(colour)
        except ValueError:
            continue
        legends.setdefault(layer, (title, []))[1].append((colour, text))
    return legends


def keep_legend(doc, layer, title, classes):
    """Replaces the legend of `layer`: classes are (dxf colour, text)."""
    if LEGEND_RECORD in doc.rootdict:
        record = doc.rootdict[LEGEND_RECORD]
        kept = [(c, v) for c, v in record.tags if not (c == 1 and v.split("\t", 1)[0] == layer)]
    else:
        record = doc.rootdict.add_xrecord(LEGEND_RECORD)
        kept = []
    record.reset(kept + [(1, "\t".join([layer, title, str(colour), text])) for colour, text in classes])


def class_text(start, end, decimals, unit=""):
    # + 0.0: a bound of -0 (the slope of a flat face) reads as 0.
    return f"{start + 0.0:.{decimals}f}{unit} - {end + 0.0:.{decimals}f}{unit}"


def draw_legend(drawing, layer, title, classes, corner, height):
    """A legend in the drawing, from `corner` (its top left) down: a filled
    square in each class's colour and its text."""
    x, y = corner
    drawing.ensure_layer(layer)
    msp = drawing.msp
    style = text_style(drawing.doc)
    msp.add_text(title, dxfattribs={"layer": layer, "height": height, "insert": (x, y), "style": style})
    for k, (colour, text) in enumerate(classes, 1):
        top = y - 1.8 * height * k
        msp.add_solid(
            [(x, top), (x + height, top), (x, top - height), (x + height, top - height)],
            dxfattribs={"layer": layer, "color": colour},
        )
        msp.add_text(text, dxfattribs={"layer": layer, "height": 0.8 * height, "insert": (x + 1.6 * height, top - height),
                                       "style": style})


def model_extent(triangles):
    t = np.asarray(triangles).reshape(-1, 3)
    return t[:, 0].min(), t[:, 1].min(), t[:, 0].max(), t[:, 1].max()


def dxf_colour(engine_index):
    return to_dxf(engine_index)
