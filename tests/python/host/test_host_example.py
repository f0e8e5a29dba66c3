"""The example survey of the main job: made from real elevation data, as a
surveyor's drawing looks, and (once the engine has the commands) modelled,
contoured and pictured end to end."""

import importlib.util

import numpy as np
import pytest
from matplotlib.path import Path as PlanPath

from host_helpers import ROOT
from vexmont_host import EngineUnavailable
from vexmont_host.conversations import contours, triangulate
from vexmont_host.drawing import Drawing
from vexmont_host.settings import PRODUCT_KEY

EXAMPLE = ROOT / "examples" / "survey.dxf"


def _generator():
    found = importlib.util.spec_from_file_location("make_example", ROOT / "examples" / "make_example.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def _content(path):
    d = Drawing.open(path)
    return (
        d.points(["TOPO_POINTS"]),
        d.points(["HOLES"]),
        [(p.layer, p.closed, p.points.round(3).tolist()) for p in d.polylines()],
        [(layer.name, layer.colour) for layer in d.layers()],
    )


def test_the_shipped_drawing_is_what_the_generator_makes(tmp_path):
    fresh = tmp_path / "survey.dxf"
    _generator().build(fresh)
    shipped, made = _content(EXAMPLE), _content(fresh)
    np.testing.assert_array_equal(shipped[0], made[0])
    np.testing.assert_array_equal(shipped[1], made[1])
    assert shipped[2:] == made[2:]


@pytest.fixture(scope="module")
def example():
    d = Drawing.open(EXAMPLE)
    lines = d.polylines(["BREAKLINES"])
    shores = [p for p in lines if p.closed]
    (outline,) = d.polylines(["OUTLINE"])
    return d, [p for p in lines if not p.closed], shores, outline


def test_the_survey_is_a_realistic_scatter_of_points(example):
    d, *_ = example
    pts = d.points(["TOPO_POINTS"])
    assert 2000 <= len(pts) <= 8000
    assert EXAMPLE.stat().st_size < 2_000_000
    # National-grid metres, a site of a few kilometres.
    assert np.all((pts[:, 0] > 1e6) & (pts[:, 0] < 1.1e6) & (pts[:, 1] > 2e6) & (pts[:, 1] < 2.1e6))
    span = pts[:, :2].max(axis=0) - pts[:, :2].min(axis=0)
    assert np.all((span > 1000) & (span < 10000))
    # Not a grid: the positions hardly ever share an x or a y.
    assert len(np.unique(pts[:, 0])) > 0.95 * len(pts) and len(np.unique(pts[:, 1])) > 0.95 * len(pts)
    # Altitudes of the real terrain: the grid's range, with relief.
    assert pts[:, 2].min() >= 236 and pts[:, 2].max() <= 1076 and np.ptp(pts[:, 2]) > 100


def test_break_lines_outline_and_hole_are_where_a_surveyor_puts_them(example):
    d, breaks, shores, outline = example
    assert len(breaks) >= 3 and all(p.kind == "3d" and len(p.points) >= 6 for p in breaks)
    boundary = PlanPath(outline.points[:, :2])
    assert outline.closed and outline.kind == "3d" and np.ptp(outline.points[:, 2]) > 10
    for line in breaks + shores:
        assert boundary.contains_points(line.points[:, :2]).all()
    # Valley floors run downhill, more or less, and the ridge lies high.
    assert any(abs(p.points[0, 2] - p.points[-1, 2]) > 20 for p in breaks)
    (shore,) = shores
    assert np.ptp(shore.points[:, 2]) == 0  # a water level
    (hole,) = d.points(["HOLES"])
    pond = PlanPath(shore.points[:, :2])
    assert pond.contains_point(hole[:2]) and boundary.contains_point(hole[:2])
    assert not pond.contains_points(d.points(["TOPO_POINTS"])[:, :2]).any()  # nobody surveys the water


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


def test_the_main_job_models_contours_and_pictures_the_survey(session, store, needs_engine, tmp_path, example):
    needs_engine(111, 183)
    _, _, shores, outline = example
    put(
        store, "triangulation",
        cbSelPoints=1, points=1, blocs=0, pointsblocs=0, cbFiltCalqPoints=1, edCalqPoints="TOPO_POINTS",
        cbSelRup=1, cbFiltCalqRup=1, edCalqRup="BREAKLINES", cbUseCont=1, cbUseTrous=1,
        edCalqTri="MNT", cbDelCalq=1, cbRapport=0,
    )
    put(store, "courbes", modele="Survey 25/5", entpol=1, entpollis=0, entspl=0, filtalt=0, effcalq=1)
    store.write(PRODUCT_KEY + "\\courbes\\modeles", "Survey 25/5",
                "1|25.000|CN_MAJOR|1|0.500|1|5.000|CN_MINOR|8|0.000|" + "0|1.000|cdn|1|0.000|" * 3)
    model = tmp_path / "survey_model.dxf"
    try:
        r = triangulate(EXAMPLE, outline_layer="OUTLINE", hole_layer="HOLES", output=model, session=session)
        c = contours(model, faces_layer="MNT", session=session)
    except EngineUnavailable as e:
        pytest.skip(f"the engine lacks a command: {e}")
    assert r.triangles > 4000 and r.log.is_file()
    centres = np.array([f.corners[:3].mean(axis=0) for f in Drawing.open(model).faces(["MNT"])])
    assert PlanPath(outline.points[:, :2]).contains_points(centres[:, :2]).all()  # nothing outside the site
    assert not PlanPath(shores[0].points[:, :2]).contains_points(centres[:, :2]).any()  # nothing in the pond
    assert [o.layer for o in c.orders] == ["CN_MAJOR", "CN_MINOR"] and all(o.lines > 0 for o in c.orders)

    from vexmont_host.render import render

    png = render(model, tmp_path / "survey.png", dpi=40, width=8)
    assert png.read_bytes()[:4] == b"\x89PNG"
