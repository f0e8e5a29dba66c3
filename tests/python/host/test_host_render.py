"""The picture of a large drawing drawn from the lines the scanner keeps is
the picture ezdxf's reading gives, and its legend says what the layers hold:
contour intervals or levels, classes, plain names, not layer names."""

import matplotlib
import numpy as np
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host import bulk, render

matplotlib.use("Agg")


def _contours(msp, layer, levels, colour=256):
    for k, z in enumerate(levels):
        msp.add_lwpolyline([(0, k), (10, k + 0.5), (20, k)], dxfattribs={"layer": layer, "elevation": z,
                                                                          "color": colour})


@pytest.fixture()
def plan(tmp_path):
    doc, msp = new_doc()
    doc.header["$INSUNITS"] = 6
    for name, colour in (("CN_A", 1), ("CN_B", 8), ("DIGITISED", 3), ("TWO", 4), ("FLOW", 5), ("EDGE", 6)):
        doc.layers.add(name, color=colour)
    msp.add_point((0, 0, 1), dxfattribs={"layer": "TOPO"})
    msp.add_3dface([(0, 0, 1), (20, 0, 2), (20, 20, 3), (20, 20, 3)], dxfattribs={"layer": "MNT"})
    _contours(msp, "CN_A", [10, 20])
    _contours(msp, "CN_B", [2, 4, 6, 8])
    _contours(msp, "DIGITISED", [100, 105, 110, 115, 120, 125])
    _contours(msp, "TWO", [1, 3])
    msp.add_lwpolyline([(0, 0), (5, 5)], dxfattribs={"layer": "FLOW"})
    msp.add_lwpolyline([(0, 0), (20, 0), (20, 20)], close=True, dxfattribs={"layer": "EDGE"})
    return save_doc(doc, tmp_path / "plan.dxf")


def _legend_of(monkeypatch, **kw):
    from matplotlib.figure import Figure

    seen = []
    original = Figure.legend

    def legend(self, *args, handles=(), **kwargs):
        seen.extend(h.get_label() for h in handles)
        return original(self, *args, handles=handles, **kwargs)

    monkeypatch.setattr(Figure, "legend", legend)
    render.render(kw.pop("path"), kw.pop("output"), **kw)
    return seen


@pytest.mark.parametrize("scanner", [True, False])
def test_the_legend_gives_intervals_levels_and_plain_names(monkeypatch, plan, tmp_path, scanner):
    if not scanner:
        monkeypatch.setattr(bulk, "scan_dxf_entities", None)
    elif bulk.scan_dxf_entities is None:
        pytest.skip("the native module is not built")
    labels = _legend_of(monkeypatch, path=plan, output=tmp_path / "p.png", orders=[("CN_A", 10), ("cn_b", 2)],
                        legend={"flow": "Flow paths", "mnt": "Terrain model (faces)"})
    assert sorted(labels) == sorted(["TOPO", "Terrain model (faces)", "Index contours every 10 m",
                                     "Minor contours every 2 m", "Contours every 5 m", "Contours at 1, 3 m",
                                     "Flow paths", "EDGE"])


def test_without_the_contour_model_contour_layers_are_named_by_their_levels(monkeypatch, plan, tmp_path):
    labels = _legend_of(monkeypatch, path=plan, output=tmp_path / "p.png", layers=["CN_A", "CN_B", "EDGE"])
    assert sorted(labels) == ["Contours at 10, 20 m", "Contours at 2, 4, 6, 8 m", "EDGE"]


def test_a_blocks_lines_on_layer_0_are_listed_under_its_references_layer(monkeypatch, tmp_path):
    """Lines a block draws on layer 0 take the layer of each reference to
    it (a symbol inserted on SYMBOLS): the legend names that layer, not 0,
    while lines a block keeps on a layer of their own stay listed so."""
    doc, msp = new_doc()
    block = doc.blocks.new("MARK")
    block.add_line((0, 0), (1, 0), dxfattribs={"layer": "0"})
    block.add_line((0, 0), (0, 1), dxfattribs={"layer": "FIXED"})
    for x in (0, 5, 10):
        msp.add_blockref("MARK", (x, 0), dxfattribs={"layer": "SYMBOLS"})
    msp.add_lwpolyline([(0, 0), (10, 10)], dxfattribs={"layer": "EDGE"})
    path = save_doc(doc, tmp_path / "marks.dxf")
    labels = _legend_of(monkeypatch, path=path, output=tmp_path / "p.png")
    assert sorted(labels) == ["EDGE", "FIXED", "SYMBOLS"]


@pytest.mark.parametrize("width", [6.0, 12.0, 20.0])
def test_long_legend_texts_are_wrapped_inside_the_picture(monkeypatch, tmp_path, width):
    doc, msp = new_doc()
    msp.add_lwpolyline([(0, 0), (100, 0), (100, 80)], dxfattribs={"layer": "MEET"})
    msp.add_lwpolyline([(0, 0), (50, 80)], dxfattribs={"layer": "X"})
    path = save_doc(doc, tmp_path / "long.dxf")
    seen = {}
    write = render._write

    def measured(fig, output, fmt, dpi):
        fig.canvas.draw()
        seen["right"] = max(t.get_window_extent().x1 for t in fig.legends[0].get_texts())
        seen["texts"] = [t.get_text() for t in fig.legends[0].get_texts()]
        seen["width"] = fig.bbox.width
        return write(fig, output, fmt, dpi)

    monkeypatch.setattr(render, "_write", measured)
    long = "Where the model meets the plane of reference at 312.5 m, east of the road"
    render.render(path, tmp_path / "p.png", width=width, legend={"meet": long, "x": "Cut (model 1 above)"})
    assert seen["right"] <= seen["width"]
    # Every word kept, in order.
    assert [" ".join(t.split()) for t in seen["texts"]] == [long, "Cut (model 1 above)"]
    assert seen["texts"][0].count("\n") >= 2 if width < 12 else "\n" in seen["texts"][0]


def test_the_settings_name_the_commands_layers_and_zones(store):
    from vexmont_host.settings import PRODUCT_KEY

    for section, values in (("ecoulement", {"calquelig": "DROPS"}), ("inonde", {"calquelig": "WET"}),
                            ("cubatures", {"calquecol": "CF", "ncoul0": "1", "ncoul1": "5", "ncoul2": "3"}),
                            ("mailles", {"calque": "GRID", "m2x": "25.000", "m2y": "12.500"})):
        for name, value in values.items():
            store.write(PRODUCT_KEY + "\\" + section, name, value)
    names = render.legend_names(store)
    assert names["drops"] == "Flow paths" and names["wet"] == "Flooded areas"
    assert names[("cf", 1)].startswith("Cut") and names[("cf", 5)].startswith("Fill") and names[("cf", 3)] == "Level"
    assert names["grid"] == "Mesh of 25 x 12.5 cells"


def test_the_picture_from_kept_lines_is_the_one_ezdxf_reading_gives(monkeypatch, tmp_path):
    """Lines in several colours, weights and widths, closed and open, drawn
    from the scanner's arrays and through ezdxf: the same pixels but for
    antialiasing at a few edges."""
    if bulk.scan_dxf_entities is None:
        pytest.skip("the native module is not built")
    doc, msp = new_doc()
    doc.layers.add("L1", color=1, lineweight=50)
    doc.layers.add("L2")
    rng = np.random.default_rng(4)
    for k in range(60):
        xy = np.cumsum(rng.uniform(-5, 5, (12, 2)), axis=0) + rng.uniform(0, 100, 2)
        attribs = {"layer": "L1" if k % 2 else "L2", "color": 256 if k % 3 else 5, "elevation": float(k)}
        if k % 7 == 0:
            attribs["lineweight"] = 100
        if k % 11 == 0:
            attribs["const_width"] = 0.05
        msp.add_lwpolyline(xy.tolist(), close=k % 5 == 0, dxfattribs=attribs)
    path = save_doc(doc, tmp_path / "lines.dxf")
    fast = render.render(path, tmp_path / "fast.png", plan=False, dpi=60)
    monkeypatch.setattr(bulk, "scan_dxf_entities", None)
    plain = render.render(path, tmp_path / "plain.png", plan=False, dpi=60)
    import matplotlib.image as mpimg

    a, b = mpimg.imread(fast), mpimg.imread(plain)
    assert a.shape == b.shape
    differ = np.abs(a - b).max(axis=2) > 0.25
    ink = (b[:, :, :3].min(axis=2) < 0.9)
    assert ink.sum() > 500 and differ.sum() < 0.1 * ink.sum(), (differ.sum(), ink.sum())


def test_heavy_lines_drawn_as_layers_give_the_picture_drawn_directly(monkeypatch, tmp_path):
    """Paths cut into pieces drawn beside the picture, in forked copies or
    here, give one and the same picture, and it is the one the lines give
    drawn in place (but for the rounding of a few edge pixels)."""
    import matplotlib.image as mpimg
    import matplotlib.pyplot as plt
    from matplotlib.patches import Rectangle

    from vexmont_host import layered

    monkeypatch.setattr(layered, "HEAVY", 50)
    rng = np.random.default_rng(8)
    lines = [np.cumsum(rng.uniform(-1, 1, (60, 2)), axis=0) + rng.uniform(0, 30, 2) for _ in range(50)]
    pictures = []
    for lay, forked in ((False, False), (True, False), (True, True)):
        fig = plt.figure(figsize=(4, 3), dpi=100)
        ax = fig.add_axes((0.1, 0.1, 0.8, 0.8))
        ax.add_patch(Rectangle((5, 5), 10, 10, color="yellow", zorder=1))  # under the lines
        ax.add_patch(Rectangle((20, 20), 5, 5, color="blue", zorder=5))  # over them
        bulk._add_outline(ax, lines, colour="#ff0000", width=0.8, zorder=3)
        ax.set_xlim(-5, 40)
        ax.set_ylim(-5, 40)
        if lay:
            assert layered.lay_heavy_paths(fig, ax, parallel=forked) > 1
        fig.savefig(tmp_path / "p.png")
        plt.close(fig)
        pictures.append(mpimg.imread(tmp_path / "p.png"))
    direct, here, forked = pictures
    assert np.array_equal(here, forked)
    differ = np.abs(direct - here).max(axis=2) > 0.3
    red = (direct[:, :, 0] > 0.8) & (direct[:, :, 1] < 0.2)
    assert red.sum() > 1000 and differ.sum() < 0.02 * red.sum(), (differ.sum(), red.sum())
    assert np.allclose(here[150, 200], direct[150, 200])


def test_labels_go_on_the_longest_index_contours_up_to_the_bound(tmp_path):
    import matplotlib.pyplot as plt

    from vexmont_host import plan
    from vexmont_host.drawing import Drawing

    doc, msp = new_doc()
    for k in range(10):
        # Level 10 k, k + 1 units long; the minor line between is no index contour.
        msp.add_lwpolyline([(0, 2 * k), (k + 1, 2 * k)], dxfattribs={"layer": "CN", "elevation": 10.0 * k})
        msp.add_lwpolyline([(0, 2 * k + 1), (50, 2 * k + 1)], dxfattribs={"layer": "CN", "elevation": 10.0 * k + 5})
    drawing = Drawing.open(save_doc(doc, tmp_path / "cn.dxf"))
    fig = plt.figure()
    ax = fig.add_axes((0, 0, 1, 1))
    try:
        assert plan.contour_labels(ax, drawing, lambda name: True, [("cn", 10.0)], background="#ffffff", most=3) == 3
        assert sorted(t.get_text() for t in ax.texts) == ["70", "80", "90"]
        assert plan.contour_labels(ax, drawing, lambda name: True, [("CN", 10.0)], background="#ffffff") == 10
    finally:
        plt.close(fig)


def test_index_contours_crowded_together_get_one_label(tmp_path):
    import matplotlib.pyplot as plt

    from vexmont_host import plan
    from vexmont_host.drawing import Drawing

    doc, msp = new_doc()
    for k in range(6):  # a cliff: six index contours a centimetre apart
        msp.add_lwpolyline([(0, 0.01 * k), (100, 0.01 * k)], dxfattribs={"layer": "CN", "elevation": 10.0 * k})
    msp.add_lwpolyline([(0, 80), (60, 80)], dxfattribs={"layer": "CN", "elevation": 100.0})
    drawing = Drawing.open(save_doc(doc, tmp_path / "cliff.dxf"))
    fig = plt.figure()
    ax = fig.add_axes((0, 0, 1, 1))
    try:
        assert plan.contour_labels(ax, drawing, lambda name: True, [("CN", 10.0)], background="#ffffff") == 2
        assert sorted(t.get_text() for t in ax.texts) == ["0", "100"]
    finally:
        plt.close(fig)


def _native_strokes():
    from vexmont_host import layered

    if layered.stroke_coverage is None:
        pytest.skip("the native module is not built")
    return layered.stroke_coverage


@pytest.mark.parametrize("width", [0.3, 0.77, 1.0, 2.5, 6.0])
@pytest.mark.parametrize("offset", [0.0, 0.25, 0.5, 0.9])
def test_a_stroke_lays_its_width_of_ink_across_it(width, offset):
    """Across a straight stroke, wherever it falls between pixel centres,
    the coverage adds up to its width (a line neither fades nor thickens
    with where it lies), and no pixel is covered more than once."""
    stroke = _native_strokes()
    xy = np.array([[5.0, 20.0 + offset], [95.0, 20.0 + offset], [5.0, 60.0], [5.0 + offset, 90.0]])
    cover = stroke(xy, np.array([0, 2, 4], dtype=np.int64), [1, 0, 0, 0, 1, 0], width, 100, 100)
    assert cover.max() <= 1.0 + 1e-6 and cover.min() >= 0.0
    across = cover[:40, 20:80].sum(axis=0)  # the horizontal one, away from its ends
    assert np.allclose(across, width, atol=1e-4), across[:3]
    steep = cover[65:85, :20].sum(axis=1)  # the nearly vertical one
    assert np.allclose(steep, width * np.hypot(offset, 30) / 30, atol=0.02), steep[:3]


def test_a_line_covers_a_pixel_once_and_lines_add_up_to_full_cover():
    """A polyline that goes back over itself is no darker there; two
    polylines over one another add up, to a full pixel at most."""
    stroke = _native_strokes()
    affine = [1, 0, 0, 0, 1, 0]
    there_and_back = np.array([[2.0, 10.5], [30.0, 10.5], [2.0, 10.5], [30.0, 10.5]])
    once = stroke(there_and_back[:2], np.array([0, 2], dtype=np.int64), affine, 0.6, 20, 32)
    assert np.array_equal(stroke(there_and_back, np.array([0, 4], dtype=np.int64), affine, 0.6, 20, 32), once)
    twice = stroke(np.concatenate([there_and_back[:2]] * 2), np.array([0, 2, 4], dtype=np.int64), affine, 0.6, 20, 32)
    assert np.allclose(twice[10, 5:25], 1.0) and np.allclose(once[10, 5:25], 0.6)
    thrice = stroke(np.concatenate([there_and_back[:2]] * 3), np.array([0, 2, 4, 6], dtype=np.int64), affine, 0.6,
                    20, 32)
    assert thrice.max() <= 1.0


def test_strokes_away_from_the_picture_or_not_finite_are_left_out():
    """A vertex far outside the picture or not a number draws nothing
    wrong: the segments that reach into the picture are drawn, others
    not, and nothing hangs on a segment a billion pixels long."""
    stroke = _native_strokes()
    affine = [1, 0, 0, 0, 1, 0]
    xy = np.array([[-1e12, 10.5], [1e12, 10.5], [np.nan, 3.5], [5.0, 3.5], [40.0, np.inf], [5.0, 15.5], [25.0, 15.5]])
    cover = stroke(xy, np.array([0, 2, 5, 7], dtype=np.int64), affine, 1.0, 20, 30)
    assert np.allclose(cover[10, :], 1.0)  # the long one, across the whole picture
    assert cover[3].max() == 0.0 and np.allclose(cover[15, 6:24], 1.0)
    # Ends whose difference overflows a double.
    huge = stroke(np.array([[-1.7e308, 5.5], [1.7e308, 5.5], [3.0, -1.7e308], [3.0, 1.7e308]]),
                  np.array([0, 2, 4], dtype=np.int64), affine, 1.0, 20, 30)
    assert np.isfinite(huge).all() and huge.min() >= 0.0 and huge.max() <= 1.0
    with pytest.raises(ValueError):
        stroke(xy[:, :1], np.array([0, 2], dtype=np.int64), affine, 1.0, 20, 30)


def test_heavy_lines_stroked_natively_give_the_picture_matplotlib_draws(monkeypatch, tmp_path):
    """The model's edges (closed outlines sharing their sides), contour
    lines of several weights, one reaching out of the frame, in colours and
    see-through: the native strokes give matplotlib's picture but for the
    antialiasing of a few edge pixels, and leave what lies over and under
    the lines in its place."""
    import matplotlib.image as mpimg
    import matplotlib.pyplot as plt
    from matplotlib.patches import Rectangle

    from vexmont_host import layered

    _native_strokes()
    rng = np.random.default_rng(11)
    gx, gy = np.meshgrid(np.arange(0, 40, 1.5), np.arange(0, 40, 1.5))
    cells = np.stack([gx[:-1, :-1], gy[:-1, :-1]], axis=-1).reshape(-1, 2)
    faces = np.stack([cells, cells + [1.5, 0], cells + [1.5, 1.5], cells], axis=1)
    faces = np.concatenate([faces, faces[:, :1]], axis=1)  # closed triangles, as the model's edges are drawn
    # Contours: rings round hills and lines across a slope, wavering, many
    # vertices to a pixel in places.
    turn = np.linspace(0, 2 * np.pi, 400)
    lines = [np.column_stack([np.cos(turn), np.sin(turn)]) * (1 + 0.3 * np.sin(5 * turn + k))[:, None] * (1 + k % 7)
             + rng.uniform(8, 32, 2) for k in range(20)]
    run = np.linspace(0, 40, 900)
    lines += [np.column_stack([run, 2 * k + np.sin(run * (1 + k % 3)) + rng.normal(0, 0.05, len(run))])
              for k in range(20)]
    lines.append(np.array([[-20.0, 30.0], [60.0, 32.0]]))
    pictures = []
    for native in (False, True):
        fig = plt.figure(figsize=(5, 4), dpi=100)
        ax = fig.add_axes((0.1, 0.1, 0.8, 0.8))
        ax.add_patch(Rectangle((5, 5), 10, 10, color="yellow", zorder=0))  # under the lines
        ax.add_patch(Rectangle((25, 25), 6, 6, color="blue", zorder=5))  # over them
        bulk._add_outline(ax, faces, colour="#c8c8c8", width=0.37, zorder=0.5)
        bulk._add_outline(ax, lines[:20], colour="#ff0000", width=0.48, zorder=3)
        bulk._add_outline(ax, lines[20:], colour="#00000080", width=1.4, zorder=3)
        ax.set_xlim(0, 40)
        ax.set_ylim(0, 40)
        if native:
            assert layered.stroke_heavy_paths(fig, ax, least=10) == 3
            assert layered.lay_heavy_paths(fig, ax) == 0
        fig.savefig(tmp_path / "p.png")
        plt.close(fig)
        pictures.append(mpimg.imread(tmp_path / "p.png"))
    direct, stroked = pictures
    assert direct.shape == stroked.shape
    differ = np.abs(direct - stroked)[:, :, :3].max(axis=2) > 0.25
    ink = direct[:, :, :3].min(axis=2) < 0.95
    assert ink.sum() > 20_000 and differ.sum() < 0.02 * ink.sum(), (differ.sum(), ink.sum())
    assert abs(direct[:, :, :3].mean() - stroked[:, :, :3].mean()) < 0.01
    assert np.allclose(stroked[135, 320], [0, 0, 1, 1]) and np.allclose(direct[135, 320], [0, 0, 1, 1])  # over the lines


@pytest.mark.parametrize("shape, layers, shade", [
    ((100, 80), 3, None),  # about square, a short legend
    ((1000, 60), 14, "altitude"),  # long and low, a legend taller than the plan, and the colour bar
    ((50, 400), 2, "hill"),  # tall and narrow
])
def test_the_plan_furniture_covers_neither_the_plan_nor_the_legend(monkeypatch, tmp_path, shape, layers, shade):
    """The north arrow, the scale bar and the colour bar stand beside the
    frame, clear of it, of the legend and of each other, inside the
    picture; the scale bar's length is a round one at the plan's scale."""
    from vexmont_host import plan

    doc, msp = new_doc()
    w, h = shape
    for k in range(layers):
        doc.layers.add(f"L{k}", color=k + 1)
        msp.add_lwpolyline([(0, k * h / layers), (w, k * h / layers + 1)], dxfattribs={"layer": f"L{k}"})
    msp.add_3dface([(0, 0, 1), (w, 0, 2), (w, h, 3), (w, h, 3)], dxfattribs={"layer": "MNT"})
    msp.add_3dface([(0, 0, 1), (w, h, 3), (0, h, 2), (0, h, 2)], dxfattribs={"layer": "MNT"})
    # The legend of classes "vexmont colour" writes beside the model's top right corner.
    msp.add_text("Altitudes", dxfattribs={"layer": "COL", "height": h / 20, "insert": (w + 1, h)})
    path = save_doc(doc, tmp_path / "p.dxf")
    seen = {}
    original = plan.furnish

    def furnish(ax, fig, *args, **kwargs):
        seen.update(ax=ax, fig=fig, legend=kwargs.get("legend"), colour_bar=kwargs.get("colour_bar"))
        seen["bar"], seen["north"] = original(ax, fig, *args, **kwargs)
        return seen["bar"], seen["north"]

    monkeypatch.setattr(plan, "furnish", furnish)
    out = render.render(path, tmp_path / "p.png", shade=shade)
    fig = seen["fig"]
    renderer = fig.canvas.get_renderer()

    def box(artist):
        return artist.get_window_extent(renderer)

    frame = seen["ax"].get_window_extent(renderer)
    parts = {"bar": box(seen["bar"]), "north": box(seen["north"]), "legend": box(seen["legend"])}
    if shade:
        parts["colour bar"] = seen["colour_bar"].get_window_extent(renderer)
    for name, b in parts.items():
        assert not b.overlaps(frame), name
        assert 0 <= b.x0 and b.x1 <= fig.bbox.width + 1 and 0 <= b.y0 and b.y1 <= fig.bbox.height + 1, name
    names = sorted(parts)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            assert not parts[a].overlaps(parts[b]), (a, b)
    # What the bar's patches say, at the frame's scale.
    ax, bar = seen["ax"], seen["bar"]
    units_per_pixel = np.diff(ax.get_xlim())[0] / frame.width
    patches = bar.patches
    length_px = patches[-1].get_window_extent(renderer).x1 - patches[0].get_window_extent(renderer).x0
    length = length_px * units_per_pixel
    label = float(bar.texts[-1].get_text().split()[0].replace("\u2009", ""))
    assert abs(length - label) < 0.02 * label and label == plan.bar_length(label)
    from PIL import Image

    size = Image.open(out).size
    assert abs(size[0] - fig.bbox.width) < 1 and abs(size[1] - fig.bbox.height) < 1


def test_vector_pictures_keep_their_lines_as_lines(monkeypatch, tmp_path):
    """A PDF or SVG of heavy lines holds them as paths, not as a picture of
    them; a PNG has them stroked natively."""
    from vexmont_host import layered

    _native_strokes()
    monkeypatch.setattr(layered, "STROKED", 10)
    stroked = []
    original = layered.stroke_heavy_paths
    monkeypatch.setattr(layered, "stroke_heavy_paths", lambda *a, **k: stroked.append(original(*a, **k)) or stroked[-1])
    doc, msp = new_doc()
    for k in range(5):
        msp.add_lwpolyline([(x, k + 0.1 * (x % 3)) for x in range(40)], dxfattribs={"layer": "CN", "elevation": k})
    path = save_doc(doc, tmp_path / "cn.dxf")
    render.render(path, tmp_path / "p.png")
    assert stroked == [1]
    for fmt, image in (("pdf", b"/Subtype /Image"), ("svg", b"<image")):
        out = render.render(path, tmp_path / f"p.{fmt}")
        data = out.read_bytes()
        assert image not in data and len(data) > 1000
    assert stroked == [1]
