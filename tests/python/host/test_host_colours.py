"""Colour indices between the engine's logical convention and DXF's."""

import pytest

from vexmont_host.colours import from_dxf, to_dxf

# engine index, DXF index
PAIRS = [(0, 256), (256, 0), (1, 1), (7, 7), (8, 8), (250, 250), (255, 255)]


@pytest.mark.parametrize("engine, dxf", PAIRS)
def test_logical_colours_swap_and_the_palette_stays(engine, dxf):
    assert to_dxf(engine) == dxf
    assert from_dxf(dxf) == engine


@pytest.mark.parametrize("stored, dxf", [("0", 256), (" 3 ", 3), ("256", 0)])
def test_indices_read_from_settings_text_convert_too(stored, dxf):
    assert to_dxf(stored) == dxf


@pytest.mark.parametrize("bad", [-1, 257, "red", None, True, 2.5])
def test_what_is_no_colour_index_is_refused(bad):
    with pytest.raises(ValueError):
        to_dxf(bad)
    with pytest.raises(ValueError):
        from_dxf(bad)
