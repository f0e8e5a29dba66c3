"""Contour labels: where they go along a contour, the pieces left when the
contour is cut under them, and the command on small drawings of contours
(through the labelling dialog, answered from the stored settings)."""

import math

import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host import EngineUnavailable, HostError
from vexmont_host import labelling as lab
from vexmont_host.commands.contour_labels import SECTION, contour_labels, store_options
from vexmont_host.drawing import Drawing
from vexmont_host.settings import section_key


def circle(r, n=64, centre=(0.0, 0.0), clockwise=False):
    a = np.linspace(0, 2 * math.pi, n, endpoint=False)
    if clockwise:
        a = -a
    return np.column_stack([centre[0] + r * np.cos(a), centre[1] + r * np.sin(a)])


# --- placement ---------------------------------------------------------------


@pytest.mark.parametrize("closed", [False, True])
def test_labels_repeat_at_the_spacing_along_the_line(closed):
    square = np.array([[0, 0], [100, 0], [100, 100], [0, 100]], dtype=float)
    p = square if closed else square[:3]
    stations = lab.stations_every(p, closed, 30.0)
    total = 400.0 if closed else 200.0
    s = [st.s for st in stations]
    assert s == pytest.approx([15 + 30 * k for k in range(len(s))])
    assert total - 30 < s[-1] <= total
    for st in stations:
        again = lab.station_at(p, closed, st.s)
        assert (st.x, st.y) == pytest.approx((again.x, again.y))
    # On the second side of the square, going up.
    st = next(st for st in stations if 100 < st.s < 200)
    assert st.x == pytest.approx(100) and st.angle == pytest.approx(90)


def test_a_short_line_gets_one_label_in_its_middle_only_when_the_text_fits():
    p = np.array([[0, 0], [8, 0]], dtype=float)
    (st,) = lab.stations_every(p, False, 50.0, fallback_width=5.0)
    assert (st.x, st.y) == pytest.approx((4, 0))
    assert lab.stations_every(p, False, 50.0, fallback_width=9.0) == []


def test_crossings_of_a_line_with_a_closed_contour():
    p = circle(10.0)
    found = lab.stations_on_line(p, True, (-20, 0.3), (20, 0.3))
    assert len(found) == 2
    for st in found:
        assert st.y == pytest.approx(0.3)
        assert math.hypot(st.x, st.y) == pytest.approx(10, rel=2e-3)
    # A crossing on a vertex is one label, not two.
    square = np.array([[0, 0], [10, 0], [10, 10], [0, 10]], dtype=float)
    assert len(lab.stations_on_line(square, True, (-5, -5), (15, 15))) == 2
    assert lab.stations_on_line(square, True, (20, 0), (30, 10)) == []


@pytest.mark.parametrize("angle, upright", [(0, 0), (90, 90), (135, -45), (180, 0), (-90, 90), (-91, 89),
                                            (270, 90), (359, -1), (-180, 0), (450, 90)])
def test_reading_angle_is_never_upside_down(angle, upright):
    assert lab.reading_angle(angle) == pytest.approx(upright)


def test_cut_leaves_the_line_outside_the_gaps():
    p = np.array([[0, 0], [100, 0]], dtype=float)
    pieces = lab.cut(p, False, [(10, 20), (15, 30), (95, 110)])
    assert [piece.tolist() for piece in pieces] == [[[0, 0], [10, 0]], [[30, 0], [95, 0]]]


def test_cut_of_a_closed_line_runs_past_its_first_vertex():
    square = np.array([[0, 0], [10, 0], [10, 10], [0, 10]], dtype=float)
    # One gap across the first vertex, one on the third side.
    pieces = lab.cut(square, True, [(-2, 2), (24, 26)])
    assert len(pieces) == 2
    assert sum(lab.length(piece, False) for piece in pieces) == pytest.approx(40 - 4 - 2)
    ends = sorted((tuple(piece[0]), tuple(piece[-1])) for piece in pieces)
    assert ends == [((2, 0), (6, 10)), ((4, 10), (0, 2))]
    # The first piece runs through the corners on its way.
    assert [10, 0] in next(piece for piece in pieces if tuple(piece[0]) == (2, 0)).tolist()
    assert lab.cut(square, True, [(0, 45)]) == []


def test_nearest_station():
    p = np.array([[0, 0], [10, 0], [10, 10]], dtype=float)
    st, dist = lab.nearest_station(p, False, (12, 4))
    assert (st.x, st.y, dist) == pytest.approx((10, 4, 2))


# --- the command -------------------------------------------------------------


def running(call):
    try:
        return call()
    except EngineUnavailable as e:
        pytest.skip(f"the engine lacks a command: {e}")


@pytest.fixture()
def contoured(tmp_path):
    """Three closed contours around a hill and an open one, drawn clockwise
    and anticlockwise, as the contour command draws them."""
    doc, msp = new_doc()
    doc.layers.add("CN", color=3)
    for k, r in enumerate((30.0, 20.0, 10.0)):
        msp.add_lwpolyline(circle(r, clockwise=k % 2 == 1).tolist(), close=True,
                           dxfattribs={"layer": "CN", "elevation": 100.0 + 5 * k, "const_width": 0.2})
    msp.add_lwpolyline([(-40, -40), (40, -40)], dxfattribs={"layer": "CN", "elevation": 95.0, "color": 5})
    return save_doc(doc, tmp_path / "hill.dxf")


def put_labels(store, **values):
    key = section_key(SECTION)
    base = dict(modmanu=0, modline=0, modinter=0, interval="0", surcourbe=1, ajuster=0, decalage=0, decval="0",
                calque="COTES", coul=1, cbSameCol=0, htr="2", marge="0.5", decimal=1, cbAddSuff=0, edSuff="",
                orienter=1)
    base.update(values)
    for name, value in base.items():
        store.write(key, name, str(value))


def labels_of(path, layer="COTES", kind="TEXT"):
    return [e for e in Drawing.open(path).msp if e.dxftype() == kind and e.dxf.layer == layer]


def test_labels_along_a_line_on_every_contour_it_crosses(contoured, session, store):
    put_labels(store, modline=1, cbAddSuff=1, edSuff=" m")
    r = running(lambda: contour_labels(contoured, line=(0.5, -50, 0.5, 0), contour_layers=["CN"], session=session))
    texts = labels_of(contoured)
    assert len(r.labels) == len(texts) == 4
    assert sorted(t.dxf.text for t in texts) == ["100.0 m", "105.0 m", "110.0 m", "95.0 m"]
    for t in texts:
        x, y, z = t.dxf.align_point
        assert x == pytest.approx(0.5) and -90 < t.dxf.rotation <= 90
        assert z == pytest.approx(float(t.dxf.text.split()[0]))
        assert t.dxf.height == 2 and t.dxf.color == 1
        # Crossing a circle at its bottom, the text runs along it: level.
        assert abs(t.dxf.rotation) < 5


def test_labels_at_an_interval_are_upright_and_cut_the_contours(contoured, session, store):
    put_labels(store, modinter=1, interval="25", ajuster=1, cbSameCol=1, decimal=0)
    r = running(lambda: contour_labels(contoured, contour_layers=["CN"], session=session))
    texts = labels_of(contoured)
    d = Drawing.open(contoured)
    # 2 pi r / 25 labels on each circle, 80 / 25 on the straight line.
    assert len(texts) == round(2 * math.pi * 30 / 25) + round(2 * math.pi * 20 / 25) + round(2 * math.pi * 10 / 25) + 3
    assert all(-90 < t.dxf.rotation <= 90 for t in texts)
    # Each contour's own colour: the layer's for the circles, blue for the line.
    assert {t.dxf.text: t.dxf.color for t in texts} == {"100": 3, "105": 3, "110": 3, "95": 5}
    assert r.cut == 4
    pieces = [e for e in d.msp if e.dxftype() == "LWPOLYLINE"]
    # Closed lines: one piece per label; the open line: one more than its labels.
    assert len(pieces) == len(texts) + 1
    for e in pieces:
        assert not e.closed and e.dxf.layer == "CN"
        if e.dxf.elevation != 95.0:
            assert e.dxf.const_width == 0.2
    # No piece runs under a text: every vertex is at least half the text's
    # width (and the margin) from each label on its contour, along the line.
    for t in texts:
        x, y, z = t.dxf.align_point
        half = lab.text_width(t.dxf.text, 2) / 2 + 0.5
        for e in pieces:
            if e.dxf.elevation != z:
                continue
            xy = np.array([(v[0], v[1]) for v in e.get_points("xy")])
            # Straight-line distance is below the arc length, so stay shy of it.
            assert np.hypot(*(xy - (x, y)).T).min() >= half * 0.97


def test_an_open_contour_cut_keeps_its_ends(contoured, session, store):
    put_labels(store, modinter=1, interval="40", ajuster=1)
    running(lambda: contour_labels(contoured, contour_layers=["CN"], session=session))
    d = Drawing.open(contoured)
    line = sorted((e for e in d.msp if e.dxftype() == "LWPOLYLINE" and e.dxf.elevation == 95.0),
                  key=lambda e: e.get_points("xy")[0][0])
    # Labels at 20 and 60 along the 80 long line: three pieces from end to end.
    assert len(line) == 3
    assert line[0].get_points("xy")[0] == pytest.approx((-40, -40))
    assert line[-1].get_points("xy")[-1] == pytest.approx((40, -40))
    assert all(e.dxf.color == 5 for e in line)


def test_offset_labels_sit_beside_the_contour_and_mtext(contoured, session, store):
    put_labels(store, modmanu=1, surcourbe=0, decalage=1, decval="1.5", htr="2")
    running(lambda: contour_labels(contoured, at=[(0.2, 29.0), (3.0, -39.0)], contour_layers=["CN"], mtext=True,
                                   session=session))
    texts = labels_of(contoured, kind="MTEXT")
    assert sorted(t.text for t in texts) == ["100.0", "95.0"]
    for t in texts:
        x, y, _ = t.dxf.insert
        level = float(t.text)
        if level == 95.0:
            # Above the line y = -40: the gap and half the text's height.
            assert (x, y) == pytest.approx((3.0, -40 + 1.5 + 1.0))
        else:
            # At the top of the circle r = 30, read left to right, above it.
            assert math.hypot(x, y) == pytest.approx(30 + 2.5, rel=1e-2)
        assert t.dxf.char_height == 2 and t.dxf.attachment_point == 5


def test_rerun_is_refused_unless_replace_or_append(contoured, session, store):
    put_labels(store, modline=1)
    running(lambda: contour_labels(contoured, line=(0, -50, 0, 0), contour_layers=["CN"], session=session))
    with pytest.raises(HostError, match="--replace"):
        contour_labels(contoured, line=(0, -50, 0, 0), contour_layers=["CN"], session=session)
    contour_labels(contoured, line=(0, -50, 0, 0), contour_layers=["CN"], session=session, existing="replace")
    assert len(labels_of(contoured)) == 4
    contour_labels(contoured, line=(0, -50, 0, 0), contour_layers=["CN"], session=session, existing="append")
    assert len(labels_of(contoured)) == 8


@pytest.mark.parametrize("values, kwargs, message", [
    (dict(modline=1), {}, "--line"),
    (dict(modmanu=1), {}, "--at"),
    (dict(modinter=1, interval="0"), {}, "spacing"),
    (dict(modline=1, htr="0"), dict(line=(0, 0, 1, 1)), "height"),
    # The dialog refuses it, and the host says where the choice is kept.
    (dict(modline=1, calque=""), dict(line=(0, 0, 1, 1)), r"does not accept its stored choices .*'courbes\\cotations'"),
    (dict(modline=1, calque="CN"), dict(line=(0, 0, 1, 1)), "own layer"),
    (dict(modline=1), dict(line=(0, 0, 1, 1), contour_layers=["NOTHING"]), "no contour line"),
    (dict(modinter=1, interval="0.001"), {}, "labels"),
])
def test_bad_settings_are_refused_and_the_drawing_is_unchanged(contoured, session, store, values, kwargs, message):
    before = contoured.read_bytes()
    put_labels(store, **values)
    kwargs.setdefault("contour_layers", ["CN"])
    with pytest.raises(HostError, match=message):
        running(lambda: contour_labels(contoured, session=session, **kwargs))
    assert contoured.read_bytes() == before


def test_the_options_reach_the_dialogs_section(store):
    store_options(store, every=12.5, cut=True, layer="LBL", height=1.25, decimals=2, suffix="m", colour="contour")
    s = store.section(SECTION)
    assert (s.flag("modinter"), s.flag("modline"), s.flag("modmanu")) == (True, False, False)
    assert s.number("interval") == 12.5 and s.flag("ajuster") and s.flag("surcourbe") and not s.flag("decalage")
    assert (s.text("calque"), s.number("htr"), s.integer("decimal")) == ("LBL", 1.25, 2)
    assert s.flag("cbAddSuff") and s.text("edSuff") == "m" and s.flag("cbSameCol")
    with pytest.raises(HostError):
        store_options(store, every=5, line=[0, 0, 1, 1])
    with pytest.raises(HostError):
        store_options(store, height=-1)


def test_the_command_line(contoured, run_vexmont, store, tmp_path):
    put_labels(store, modmanu=1)
    out = tmp_path / "labelled.dxf"
    p = run_vexmont("contour-labels", contoured, "--batch", "--line=-1,-50,-1,0", "--contour-layers", "CN",
                    "--height", "1.5", "--cut", "--layer", "ALT", "-o", out)
    if p.returncode == 4:
        pytest.skip(p.stderr)
    assert p.returncode == 0, p.stderr
    assert "4 contour labels on layer ALT" in p.stdout
    texts = labels_of(out, layer="ALT")
    assert len(texts) == 4 and all(t.dxf.height == 1.5 for t in texts)
    assert store.section(SECTION).flag("modline")
    p = run_vexmont("contour-labels", contoured, "--batch", "--line", "1,2,3")
    assert p.returncode == 1 and "X1,Y1,X2,Y2" in p.stderr
