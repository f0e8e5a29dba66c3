"""The drawing as a CAD user expects it, and the language of a run: layers
coloured by what is drawn on them, entities BYLAYER, widths as lineweights,
the header's extents, a drawing ezdxf's audit finds sound; --lang en|fr."""

import subprocess

import ezdxf
import numpy as np
import pytest

from host_helpers import new_doc, save_doc, survey_points
from vexmont_host.drawing import Drawing, lineweight_of
from vexmont_host.options import PLAIN_MODEL, default_contour_model
from vexmont_host.settings import PRODUCT_KEY, SettingsStore

BASE = ["--batch", "--layer", "TIN", "--points-layer", "PTS"]


def survey(tmp_path, version):
    doc, msp = new_doc(version)
    for p in survey_points(8):
        msp.add_point(tuple(p), dxfattribs={"layer": "PTS"})
    return save_doc(doc, tmp_path / f"survey_{version}.dxf")


def audit_errors(path):
    done = subprocess.run(["/usr/bin/python3", "-m", "ezdxf", "audit", str(path)], capture_output=True, text=True,
                          check=False)
    assert done.returncode == 0, done.stderr
    return [line for line in done.stdout.splitlines() if "error" in line.casefold() and "no errors" not in line.casefold()]


# R2010 drawings go through the native writer, R2000 ones through ezdxf alone.
@pytest.mark.parametrize("version", ["R2010", "R2000"])
def test_the_model_and_its_contours_are_drawn_as_a_cad_user_expects(run_vexmont, tmp_path, version):
    path = survey(tmp_path, version)
    done = run_vexmont("triangulate", path, *BASE, "--replace")
    assert done.returncode == 0, done.stderr
    done = run_vexmont("contours", path, "--batch", "--faces-layer", "TIN", "--interval", "2", "--minor", "0.5",
                       "--smooth", "none", "--replace")
    assert done.returncode == 0, done.stderr

    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    layers = {layer.dxf.name: layer for layer in doc.layers}
    # Index contours red at 0.35 mm, minor ones grey, each order on its layer.
    assert (layers["CN_INDEX"].dxf.color, layers["CN_INDEX"].dxf.lineweight) == (1, 35)
    assert layers["CN_MINOR"].dxf.color == 8
    lines = [e for e in msp if e.dxf.layer in ("CN_INDEX", "CN_MINOR")]
    faces = [e for e in msp if e.dxf.layer == "TIN"]
    assert lines and faces
    for e in lines + faces:
        assert e.dxf.color == 256, (e.dxftype(), e.dxf.layer)
        assert e.dxf.get("lineweight", -1) == -1, (e.dxftype(), e.dxf.layer)
    assert all(e.dxftype() == "LWPOLYLINE" and e.dxf.const_width == 0 for e in lines)

    points = survey_points(8)
    low, high = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
    np.testing.assert_allclose(low, points.min(axis=0), atol=1e-9)
    np.testing.assert_allclose(high, points.max(axis=0), atol=1e-9)
    assert audit_errors(path) == []


def test_a_colour_of_the_settings_that_differs_from_its_layer_stays_on_the_entity(tmp_path):
    d = Drawing.new(tmp_path / "d.dxf")
    d.doc.layers.add("BLUE", color=5, lineweight=50)
    cases = [
        # engine colour, width (mm), own colour -> entity colour, entity lineweight
        (5, 0.5, False, 256, -1),
        (1, 0.5, False, 1, -1),
        (5, 0.18, False, 256, 18),
        (0, 0.0, False, 256, -1),
        (256, 0.0, False, 0, -1),  # the block's colour stays the block's
        (5, 0.0, True, 5, -1),  # a zone's class colour stays on it
    ]
    for colour, width, own, want_colour, want_weight in cases:
        assert d.look("BLUE", colour, lineweight_of(width), own) == (want_colour, want_weight), (colour, width, own)
    assert (d.doc.layers.get("BLUE").dxf.color, d.doc.layers.get("BLUE").dxf.lineweight) == (5, 50)
    # A zone drawn on a new layer leaves the layer white: its faces say their class.
    d.add_face([(0, 0, 1), (1, 0, 1), (0, 1, 1)], "ZONES", colour=3, own_colour=True)
    assert d.doc.layers.get("ZONES").dxf.color == 7
    assert [e.dxf.color for e in d.msp.query("3DFACE")] == [3]


@pytest.mark.parametrize("width, weight", [(0.0, None), (0.35, 35), (0.1, 9), (0.12, 13), (0.5, 50), (9.0, 211),
                                           (-1.0, None)])
def test_a_pen_width_becomes_the_nearest_lineweight(width, weight):
    assert lineweight_of(width) == weight


def test_an_r12_drawing_keeps_its_widths_as_polyline_widths(tmp_path):
    doc, _ = new_doc("R12")
    path = save_doc(doc, tmp_path / "old.dxf")
    d = Drawing.open(path)
    d.add_polyline([(0, 0, 5), (1, 1, 5)], "CN", colour=1, width=0.35)
    d.save()
    (line,) = ezdxf.readfile(path).modelspace()
    assert (line.dxftype(), line.dxf.default_start_width, line.dxf.color) == ("POLYLINE", 0.35, 256)
    assert audit_errors(path) == []


def test_until_a_model_is_chosen_contours_go_on_an_index_and_a_minor_layer(layout, tmp_path):
    fresh = SettingsStore(tool=str(layout["reg"]), store=tmp_path / "fresh.db")
    models = PRODUCT_KEY + "\\courbes\\modeles"
    fresh.write(models, "Standard", "1|5.000|cdn|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|"
                                    "0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|")
    assert default_contour_model(fresh) == PLAIN_MODEL
    model = fresh.contour_model(PLAIN_MODEL)
    assert [(o.active, o.interval, o.layer) for o in model.orders[:2]] == [(True, 5.0, "CN_INDEX"), (True, 1.0, "CN_MINOR")]
    assert fresh.section("courbes").text("modele") == PLAIN_MODEL
    # A model the user chose, or models of their own, are left alone.
    fresh.write(PRODUCT_KEY + "\\courbes", "modele", "Standard")
    assert default_contour_model(fresh) is None
    other = SettingsStore(tool=str(layout["reg"]), store=tmp_path / "other.db")
    other.write(models, "Mine", "1|10.000|TOPO|3|0.000|" + "0|1.000|cdn|4|0.000|" * 4)
    assert default_contour_model(other) is None


def test_lang_chooses_the_language_of_one_run_before_or_after_the_command(run_vexmont, store, tmp_path):
    doc, msp = new_doc()
    for k in range(5):
        msp.add_point((10.0 * k, 5.0 * k, 100.0 + k), dxfattribs={"layer": "PTS"})
    path = save_doc(doc, tmp_path / "line.dxf")
    before = store.key(PRODUCT_KEY).text("langue")
    english = run_vexmont("--lang", "en", "triangulate", path, *BASE)
    french = run_vexmont("triangulate", path, *BASE, "--lang=fr")
    assert english.returncode == french.returncode == 1
    assert "At least three points that are not on one line" in english.stderr, english.stderr
    assert "Il faut au moins trois points non alignés" in french.stderr, french.stderr
    assert store.key(PRODUCT_KEY).text("langue") == before  # one run only
    wrong = run_vexmont("--lang", "de", "triangulate", path, *BASE)
    assert wrong.returncode == 2 and "--lang" in wrong.stderr
    help_text = run_vexmont("--help").stdout
    assert "--lang" in help_text and "VEXMONT_LANG" in help_text and "langue=en" in help_text


def test_the_language_kept_for_good_is_an_edition_the_engine_ships(run_vexmont, store):
    before = store.key(PRODUCT_KEY).text("langue")
    try:
        refused = run_vexmont("settings", "--set", "langue=de")
        assert refused.returncode == 1 and "fr or en" in refused.stderr
        assert store.key(PRODUCT_KEY).text("langue") == before
        done = run_vexmont("settings", "--set", "langue=EN")
        assert done.returncode == 0, done.stderr
        assert store.key(PRODUCT_KEY).text("langue") == "en"
    finally:
        store.write(PRODUCT_KEY, "langue", before)


def test_the_extents_on_save_are_those_ezdxf_finds_for_every_kind_of_entity(tmp_path):
    from ezdxf import bbox

    d = Drawing.new(tmp_path / "mix.dxf")
    msp = d.msp
    msp.add_point((3, -4, 12))
    msp.add_line((0, 0, 0), (10, 2, 1))
    msp.add_3dface([(1, 1, 1), (2, 1, 5), (2, 3, 1), (2, 3, 1)])
    msp.add_polyline3d([(0, 0, 0), (-5, 7, 30)])
    msp.add_lwpolyline([(0, 20), (4, 20)], dxfattribs={"elevation": 7.0})
    msp.add_lwpolyline([(0, 30, 0, 0, 1.0), (4, 30)], format="xyseb")  # a half circle below its chord
    msp.add_lwpolyline([(50, 1), (60, 2)], dxfattribs={"extrusion": (0, 0, -1), "elevation": 2.0})
    msp.add_circle((20, -10), 3)
    msp.add_text("note", dxfattribs={"insert": (-20, 5), "height": 2})
    d.save()
    doc = ezdxf.readfile(d.path)
    expected = bbox.extents(doc.modelspace())
    np.testing.assert_allclose(doc.header["$EXTMIN"], expected.extmin, atol=1e-9)
    np.testing.assert_allclose(doc.header["$EXTMAX"], expected.extmax, atol=1e-9)
