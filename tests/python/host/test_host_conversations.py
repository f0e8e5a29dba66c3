"""The conversations held with an engine that plays its part from a script:
which codes the host sends, in which order, with which arrays, and what it
draws from the answers."""

import os

import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host import Cancelled, EngineFailure, HostError
from vexmont_host.conversations import Session, contours, triangulate
from vexmont_host.drawing import Drawing, DrawingError
from vexmont_host.settings import PRODUCT_KEY, SettingsStore


class ScriptedEngine:
    """Stands in for the engine object: records every call with the arrays
    it was given, and answers each code with a function of its own."""

    def __init__(self, answers):
        self.answers = answers
        self.calls = []
        self.AXPoints = self.AXData = self.AXCalques = None
        self.resultat = 0

    def lance(self, code):
        points = None if self.AXPoints is None else np.array(self.AXPoints, dtype=float)
        self.calls.append((int(code), points, self.AXData, self.AXCalques))
        self.resultat = self.answers.get(int(code), lambda eng: 0)(self)

    def codes(self):
        return [c[0] for c in self.calls]

    def call(self, code, nth=0):
        return [c for c in self.calls if c[0] == code][nth]


@pytest.fixture()
def private(layout, tmp_path):
    return SettingsStore(tool=str(layout["reg"]), store=tmp_path / "settings.db")


def put(store, section, **values):
    for name, value in values.items():
        store.write(PRODUCT_KEY + "\\" + section, name, str(value))


# --- triangulation ------------------------------------------------------------------

TRIANGLES = np.array([[(0, 0, 1), (10, 0, 2), (0, 10, 3)], [(10, 0, 2), (10, 10, 4), (0, 10, 3)]], dtype=float)
CLOSED_BREAK = [(2, 2, 5), (6, 2, 5), (6, 6, 6)]
OPEN_BREAK = [(1, 8, 2), (8, 8, 3)]
OUTLINE = [(0, 0), (10, 0), (10, 10), (0, 10)]


@pytest.fixture()
def survey(tmp_path):
    doc, msp = new_doc()
    doc.blocks.new("PT").add_circle((0, 0), 0.2)
    for p in [(0, 0, 1), (10, 0, 2), (10, 10, 4)]:
        msp.add_point(p, dxfattribs={"layer": "TOPO"})
    msp.add_blockref("PT", (0, 10, 3), dxfattribs={"layer": "topo"})
    msp.add_point((50, 50, 9), dxfattribs={"layer": "OTHER"})
    msp.add_polyline3d(CLOSED_BREAK, close=True, dxfattribs={"layer": "BRK"})
    msp.add_polyline3d(OPEN_BREAK, dxfattribs={"layer": "BRK"})
    msp.add_polyline3d([(0, 0, 0), (3, 3, 3)], dxfattribs={"layer": "ELSEWHERE"})
    outline = msp.add_lwpolyline(OUTLINE, close=True, dxfattribs={"layer": "OUT", "elevation": 2.0})
    msp.add_point((4, 4, 0), dxfattribs={"layer": "HOLES"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0)], dxfattribs={"layer": "MNT"})  # an old model
    path = save_doc(doc, tmp_path / "site.dxf")
    return path, outline.dxf.handle


def tri_settings(store, **changes):
    values = dict(
        cbSelPoints=1, points=0, blocs=0, pointsblocs=1, cbFiltCalqPoints=1, edCalqPoints="Topo, EXTRA",
        cbSelRup=1, cbFiltCalqRup=1, edCalqRup="BRK", cbUseCont=1, cbUseTrous=1,
        edCalqTri="MNT", cbDelCalq=1, cbRapport=0,
    )
    values.update(changes)
    put(store, "triangulation", **values)


def engine_returning(triangles, log=None):
    def compute(eng):
        if log is not None:
            log(eng.AXData[0])
        eng.AXPoints = np.asarray(triangles, dtype=float).ravel()
        return len(triangles)

    return ScriptedEngine({100: lambda e: 1, 116: compute})


def test_triangulation_feeds_the_steps_in_order_and_draws_the_triangles(survey, private):
    path, outline = survey
    tri_settings(private)
    eng = engine_returning(TRIANGLES)
    notes = []
    r = triangulate(path, outline=outline, hole_layer="HOLES", session=Session(eng, private, notes.append))

    assert eng.codes() == [100, 111, 113, 112, 112, 114, 115, 116]
    assert eng.call(100)[3] == Drawing.open(path.with_suffix(".bak")).layer_triples()
    np.testing.assert_array_equal(eng.call(113)[1], np.array([(0, 0, 1), (10, 0, 2), (10, 10, 4), (0, 10, 3)], float).ravel())
    closed, open_ = eng.call(112, 0), eng.call(112, 1)
    np.testing.assert_array_equal(closed[1], np.ravel(CLOSED_BREAK))
    np.testing.assert_array_equal(open_[1], np.ravel(OPEN_BREAK))
    assert (closed[2], open_[2]) == ([-1], [0])
    np.testing.assert_array_equal(eng.call(114)[1], np.ravel([(x, y, 2.0) for x, y in OUTLINE]))
    assert eng.call(114)[2] == [-1]
    np.testing.assert_array_equal(eng.call(115)[1], [4, 4, 0])
    assert eng.call(116)[2] == [str(path.with_suffix(""))]

    faces = Drawing.open(path).faces(["MNT"])
    assert len(faces) == 2  # the old model is gone
    for face, triangle in zip(faces, TRIANGLES):
        np.testing.assert_array_equal(face.triangles()[0], triangle)
    assert (r.triangles, r.layer, r.points, r.break_lines, r.outline, r.holes) == (2, "MNT", 4, 2, outline, 1)
    assert r.backup == path.with_suffix(".bak") and r.log == path.with_name("site_log.txt")
    assert notes == []


@pytest.mark.parametrize(
    "changes, points",
    [
        (dict(points=1, pointsblocs=0), 3),
        (dict(blocs=1, pointsblocs=0), 1),
        (dict(cbFiltCalqPoints=0), 6),
        (dict(cbFiltCalqPoints=1, edCalqPoints=" "), 6),
    ],
)
def test_the_settings_choose_which_points_are_sent(survey, private, changes, points):
    tri_settings(private, cbSelRup=0, cbUseCont=0, cbUseTrous=0, **changes)
    eng = engine_returning(TRIANGLES)
    triangulate(survey[0], session=Session(eng, private))
    assert eng.codes() == [100, 111, 113, 116]
    assert eng.call(113)[1].size == 3 * points


@pytest.mark.parametrize(
    "changes, given, codes, note",
    [
        (dict(cbUseCont=1), {}, [100, 111, 113, 112, 112, 115, 116], "none was given"),
        (dict(cbUseCont=0), dict(outline_layer="OUT"), [100, 111, 113, 112, 112, 115, 116], "not used"),
        (dict(cbUseTrous=0), dict(outline_layer="OUT"), [100, 111, 113, 112, 112, 114, 116], "holes are not used"),
        (dict(cbSelRup=0), dict(outline_layer="OUT"), [100, 111, 113, 114, 116], "holes are not used"),
        (dict(cbFiltCalqRup=0), dict(outline_layer="OUT"), [100, 111, 113, 112, 112, 112, 114, 115, 116], None),
    ],
)
def test_outline_and_holes_follow_what_the_settings_ask(survey, private, changes, given, codes, note):
    tri_settings(private, **changes)
    eng = engine_returning(TRIANGLES)
    notes = []
    triangulate(survey[0], holes=["4,4"], session=Session(eng, private, notes.append), **given)
    assert eng.codes() == codes
    assert (note is None and notes == []) or any(note in n for n in notes)


@pytest.mark.parametrize(
    "given, message",
    [
        (dict(outline="FFFF"), "no entity with handle FFFF"),
        (dict(outline_layer="TOPO"), "no closed polyline"),
        (dict(hole_layer="BRK"), "no point to mark a hole"),
        (dict(holes=["4;4"]), "not a position"),
        (dict(holes=["nan,4"]), "not a position"),
    ],
)
def test_wrong_picks_are_refused_before_the_engine_is_asked(survey, private, given, message):
    tri_settings(private)
    eng = engine_returning(TRIANGLES)
    with pytest.raises(HostError, match=message):
        triangulate(survey[0], session=Session(eng, private), **given)
    assert eng.calls == []


def _fails(result, writes_log=False, shows=None):
    def compute(eng):
        if writes_log:
            with open(eng.AXData[0] + "_log.txt", "w") as log:
                log.write("log\n")
        if shows is not None:
            # As the engine's unattended presenter reports a message.
            os.write(2, f"vexmont: message: {shows}\n".encode())
        return result

    return compute


@pytest.mark.parametrize(
    "answers, rapport, error, message",
    [
        ({100: lambda e: 0}, 0, Cancelled, "cancelled"),
        ({100: lambda e: 1, 116: _fails(0)}, 0, EngineFailure, "704"),
        ({100: lambda e: 1, 116: _fails(-1, shows="Triangulation failed.")}, 0, EngineFailure,
         "^Triangulation failed. .engine message 706.; the drawing is unchanged$"),
        ({100: lambda e: 1, 116: _fails(-1, shows="Too many crossings.")}, 0, EngineFailure,
         "^Too many crossings. .engine message 717.; the drawing is unchanged$"),
        # A message the language file does not hold is given as it reads.
        ({100: lambda e: 1, 116: _fails(-1, shows="Erreur interne 1")}, 0, EngineFailure,
         "^Erreur interne 1; the drawing is unchanged$"),
        # The message was read in a window: nothing to say but that.
        ({100: lambda e: 1, 116: _fails(-1)}, 0, EngineFailure, "refused to build the model .see the message it showed."),
        ({100: lambda e: 1, 116: _fails(0, writes_log=True)}, 1, Cancelled, "report was not confirmed"),
        ({100: lambda e: 1, 116: _fails(0, writes_log=True)}, 0, EngineFailure, "no triangle is left"),
    ],
)
def test_a_run_that_returns_no_model_changes_nothing(survey, private, answers, rapport, error, message, tmp_path,
                                                    capfd):
    path, _ = survey
    tri_settings(private, cbRapport=rapport)
    # The texts the engine's messages are known by.
    lang = tmp_path / "install"
    lang.mkdir()
    (lang / "language.lng").write_text('706,"Triangulation failed."\n717,"Too many crossings."\n', encoding="utf-8")
    private.write(PRODUCT_KEY, "installpath", str(lang))
    before = path.read_bytes()
    with pytest.raises(error, match=message):
        triangulate(path, session=Session(ScriptedEngine(answers), private))
    assert path.read_bytes() == before and not path.with_suffix(".bak").exists()
    # The message is said once, by the host.
    assert "vexmont: message:" not in capfd.readouterr().err


def test_the_model_can_go_to_another_drawing_with_its_log(survey, private, tmp_path):
    path, _ = survey
    tri_settings(private, cbUseCont=0, cbUseTrous=0)
    before = path.read_bytes()
    eng = engine_returning(TRIANGLES)
    out = tmp_path / "model" / "tin.dxf"
    out.parent.mkdir()
    r = triangulate(path, output=out, session=Session(eng, private))
    assert eng.call(116)[2] == [str(out.with_suffix(""))] and r.log == out.with_name("tin_log.txt")
    assert path.read_bytes() == before and len(Drawing.open(out).faces(["MNT"])) == 2


# --- contour lines ------------------------------------------------------------------

SQUARE = [(1, 1, 5), (3, 1, 5), (3, 3, 5), (1, 3, 5), (1, 1, 5)]
OPEN5 = [(0, 4, 5), (2, 5, 5), (4, 4, 5)]
OPEN1 = [(0, 2, 1), (1, 3, 1), (2, 2, 1), (3, 3, 1), (4, 2, 1)]
LINES = {5.0: [SQUARE, OPEN5], 1.0: [OPEN1]}


def orders(*groups):
    text = "".join(f"{a}|{p:.3f}|{layer}|{c}|{w:.3f}|" for a, p, layer, c, w in groups)
    return text + "0|1.000|cdn|1|0.000|" * (5 - len(groups))


MODEL = orders((1, 5, "CN5", 0, 0.5), (0, 2, "CN2", 2, 0), (1, 1, "CN1", 256, 0))


class ContourEngine(ScriptedEngine):
    def __init__(self, dialog=1):
        self.pending = []
        super().__init__({9999: lambda e: 1, 180: lambda e: dialog, 181: self.levels, 182: self.next})

    def levels(self, eng):
        self.pending = [np.array(line, dtype=float) for line in LINES.get(float(eng.AXData[0]), [])]
        return len(self.pending)

    def next(self, eng):
        if not self.pending:
            return 0
        eng.AXPoints = self.pending.pop(0).ravel()
        return 1


@pytest.fixture()
def model_drawing(tmp_path):
    doc, msp = new_doc()
    msp.add_3dface([(0, 0, 0), (10, 0, 0), (0, 10, 10), (0, 10, 10)], dxfattribs={"layer": "MNT"})
    msp.add_3dface([(10, 0, 0), (10, 10, 10), (0, 10, 10), (0, 0, 0)], dxfattribs={"layer": "MNT"})
    msp.add_lwpolyline([(0, 0), (1, 1)], dxfattribs={"layer": "CN5"})  # old contours
    msp.add_lwpolyline([(0, 0), (1, 1)], dxfattribs={"layer": "KEEP"})
    return save_doc(doc, tmp_path / "tin.dxf")


def contour_settings(store, model=MODEL, **changes):
    put(store, "selectionmnt", calque1="mnt", selec=0)
    values = dict(modele="Relief", entpol=1, entpollis=0, entspl=0, lisimp=1, lispl=0, liint=0, lidens=4, effcalq=1)
    values.update(changes)
    put(store, "courbes", **values)
    store.write(PRODUCT_KEY + "\\courbes\\modeles", "Relief", model)


def test_contours_ask_each_active_order_in_turn_and_draw_its_lines(model_drawing, private):
    contour_settings(private)
    eng = ContourEngine()
    r = contours(model_drawing, session=Session(eng, private))

    assert eng.codes() == [9999, 180, 181, 182, 182, 182, 181, 182, 182, 183]
    assert [c[2] for c in eng.calls if c[0] == 181] == [[5.0], [1.0]]
    sent = eng.call(180)[1].reshape(-1, 3, 3)
    assert len(sent) == 3  # a triangle and a four-corner face
    np.testing.assert_array_equal(sent[2], [(10, 0, 0), (0, 10, 10), (0, 0, 0)])

    msp = Drawing.open(model_drawing).msp
    by_layer = {}
    for e in msp:
        by_layer.setdefault(e.dxf.layer, []).append(e)
    assert len(by_layer["MNT"]) == 2 and len(by_layer["KEEP"]) == 1
    square, open5 = by_layer["CN5"]  # the old line is gone
    assert square.closed and [tuple(p) for p in square.get_points("xy")] == [p[:2] for p in SQUARE[:-1]]
    assert not open5.closed and [tuple(p) for p in open5.get_points("xy")] == [p[:2] for p in OPEN5]
    # The order's width is the new layer's lineweight; the lines follow their layer.
    assert {(e.dxf.color, e.dxf.const_width, e.dxf.lineweight, e.dxf.elevation) for e in (square, open5)} == {
        (256, 0.0, -1, 5.0)}
    assert Drawing.open(model_drawing).doc.layers.get("CN5").dxf.lineweight == 50
    (one,) = by_layer["CN1"]
    assert (one.dxf.color, one.dxf.elevation) == (0, 1.0)
    assert "CN2" not in by_layer
    assert (r.model, r.faces_layer, r.faces, r.lines) == ("Relief", "mnt", 2, 3)
    assert [(o.order, o.interval, o.layer, o.lines) for o in r.orders] == [(1, 5.0, "CN5", 2), (3, 1.0, "CN1", 1)]


@pytest.mark.parametrize(
    "kind, settings, dxftype, more_vertices",
    [
        ("plain", dict(entpol=1), "LWPOLYLINE", False),
        ("engine", dict(entpol=0, entpollis=1, lisimp=0, liint=1), "LWPOLYLINE", False),
        ("fit", dict(entpol=0, entpollis=1, lisimp=1), "LWPOLYLINE", True),
        ("bspline", dict(entpol=0, entpollis=1, lisimp=0, lispl=1), "LWPOLYLINE", True),
        ("spline", dict(entpol=0, entspl=1), "SPLINE", False),
    ],
)
def test_the_stored_entity_type_decides_how_lines_are_drawn(model_drawing, private, kind, settings, dxftype, more_vertices):
    contour_settings(private, **settings)
    r = contours(model_drawing, session=Session(ContourEngine(), private))
    assert r.entity == kind
    (line,) = [e for e in Drawing.open(model_drawing).msp if e.dxf.layer == "CN1"]
    assert line.dxftype() == dxftype
    xy = [tuple(p[:2]) for p in (line.fit_points if dxftype == "SPLINE" else line.get_points("xy"))]
    if more_vertices:
        assert len(xy) > len(OPEN1) and xy[0] == OPEN1[0][:2] and xy[-1] == OPEN1[-1][:2]
    else:
        assert xy == [p[:2] for p in OPEN1]


def test_the_layer_of_the_model_can_be_named_instead_of_asked(model_drawing, private):
    contour_settings(private, effcalq=0)
    eng = ContourEngine()
    contours(model_drawing, faces_layer="MNT", session=Session(eng, private), existing="append")
    assert eng.codes()[:2] == [180, 181]
    assert len([e for e in Drawing.open(model_drawing).msp if e.dxf.layer == "CN5"]) == 3  # old one kept


def test_contours_over_old_ones_stop_unless_told_what_to_do(model_drawing, private):
    contour_settings(private, effcalq=0)
    before = model_drawing.read_bytes()
    with pytest.raises(HostError, match=r"layer CN5 \(1 entities\).*--replace.*--append"):
        contours(model_drawing, faces_layer="MNT", session=Session(ContourEngine(), private))
    assert model_drawing.read_bytes() == before
    contours(model_drawing, faces_layer="MNT", session=Session(ContourEngine(), private), existing="replace")
    assert len([e for e in Drawing.open(model_drawing).msp if e.dxf.layer == "CN5"]) == 2  # only the new ones


@pytest.mark.parametrize(
    "model, dialog, error, message",
    [
        (MODEL, 0, Cancelled, "cancelled"),
        (orders((0, 5, "CN5", 1, 0)), 1, HostError, "no active order"),
        (orders((1, 5, "bad/layer", 1, 0)), 1, DrawingError, "not a valid layer name"),
    ],
)
def test_the_working_state_is_released_and_nothing_saved_when_a_run_stops(model_drawing, private, model, dialog, error, message):
    contour_settings(private, model=model)
    before = model_drawing.read_bytes()
    eng = ContourEngine(dialog)
    with pytest.raises(error, match=message):
        contours(model_drawing, session=Session(eng, private))
    assert eng.codes()[-1] == 183
    assert model_drawing.read_bytes() == before and not model_drawing.with_suffix(".bak").exists()


def test_a_layer_without_faces_stops_before_the_contour_dialog(model_drawing, private):
    contour_settings(private)
    eng = ContourEngine()
    with pytest.raises(HostError, match="holds no 3D face"):
        contours(model_drawing, faces_layer="KEEP", session=Session(eng, private))
    assert eng.calls == []


def test_the_engines_message_lines_are_kept_and_the_rest_goes_on_as_it_comes(capfd):
    import time

    from vexmont_host.conversations import engine_messages

    kept = []
    with engine_messages(kept, ("vexmont: message: ", "vexmont: the dialog ")):
        os.write(2, b"before\n")
        os.write(2, b"vexmont: mess")  # a message line in pieces
        os.write(2, b"age: first one\nvexmont: note\nvex")
        os.write(2, b"mont: message: second\n\r 40%|###")
        # A line of progress is shown before it ends.
        deadline = time.monotonic() + 5
        shown = ""
        while "40%" not in shown and time.monotonic() < deadline:
            time.sleep(0.01)
            shown += capfd.readouterr().err
        os.write(2, b"\r 80%|####\nvexmont: the dialog \"D\" (frmD) was cancelled\nvexmont: the dialogue\n")
        os.write(2, b"vexmont: message: third, unfinished")
    assert kept == ["vexmont: message: first one", "vexmont: message: second",
                    'vexmont: the dialog "D" (frmD) was cancelled', "vexmont: message: third, unfinished"]
    shown += capfd.readouterr().err
    assert shown == "before\nvexmont: note\n\r 40%|###\r 80%|####\nvexmont: the dialogue\n"
