"""Colour indices between the engine and the drawing.

Both use the 256-entry AutoCAD Color Index, but the two logical colours are
numbered the other way round: the engine calls the layer's colour 0 and the
block's colour 256, a DXF file calls BYBLOCK 0 and BYLAYER 256. Indices 1 to
255 are the same on both sides.
"""

ENGINE_BYLAYER = 0
ENGINE_BYBLOCK = 256
DXF_BYBLOCK = 0
DXF_BYLAYER = 256


def _check(index, side):
    if isinstance(index, bool) or not isinstance(index, int):
        try:
            as_int = int(str(index).strip())
        except ValueError:
            raise ValueError(f"{index!r} is not a colour index (0 to 256)") from None
        index = as_int
    if not 0 <= index <= 256:
        raise ValueError(f"{index} is not a colour index of the {side} (0 to 256)")
    return index


def to_dxf(engine_index):
    """The DXF colour of an engine colour index (0 = layer's, 256 = block's)."""
    index = _check(engine_index, "engine")
    if index == ENGINE_BYLAYER:
        return DXF_BYLAYER
    if index == ENGINE_BYBLOCK:
        return DXF_BYBLOCK
    return index


def from_dxf(dxf_index):
    """The engine colour index of a DXF colour (256 = BYLAYER, 0 = BYBLOCK)."""
    index = _check(dxf_index, "drawing")
    if index == DXF_BYLAYER:
        return ENGINE_BYLAYER
    if index == DXF_BYBLOCK:
        return ENGINE_BYBLOCK
    return index
