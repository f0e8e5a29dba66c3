"""The vexmont command as a user runs it."""

import os

import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.settings import PRODUCT_KEY, parse_reg_text


def test_main_help_names_the_commands_and_how_dialogs_and_saving_work(run_vexmont):
    done = run_vexmont("--help")
    assert done.returncode == 0, done.stderr
    for text in ["triangulate", "contours", "render", "settings", "--batch", "NAME.bak", "exit status"]:
        assert text in done.stdout


@pytest.mark.parametrize(
    "command, texts",
    [
        (
            "triangulate",
            ["DRAWING", "--outline HANDLE", "--outline-layer LAYER", "--hole X,Y", "--hole-layer LAYER",
             "--batch", "--answers FILE", "--output FILE", "break lines", "_log.txt", "3D faces"],
        ),
        ("contours", ["DRAWING", "--faces-layer LAYER", "--batch", "--answers FILE", "--output FILE", "order", "splines"]),
        ("render", ["DRAWING", "--output FILE", "--layers", "--dpi", "--background", ".png"]),
        ("settings", ["SECTION", "--set NAME=VALUE", "--reg", "triangulation", "courbes"]),
    ],
)
def test_each_command_explains_its_options(run_vexmont, command, texts):
    done = run_vexmont(command, "--help")
    assert done.returncode == 0, done.stderr
    for text in texts:
        assert text in done.stdout, text


@pytest.mark.parametrize("args", [[], ["triangulate"], ["render", "x.dxf"], ["triangulate", "x.dxf", "--batch", "--answers", "a"]])
def test_a_wrong_command_line_shows_the_usage(run_vexmont, args):
    done = run_vexmont(*args)
    assert done.returncode == 2
    assert "usage: vexmont" in done.stdout + done.stderr


@pytest.fixture()
def section(store):
    key = PRODUCT_KEY + "\\hostcli"
    store.write(key, "cbSelPoints", "1")
    store.write(key, "edCalqTri", "MNT TERRAIN")
    store.write(key + "\\sub", "x", "y")
    return key


def test_settings_shows_a_section(run_vexmont, section):
    done = run_vexmont("settings", "hostcli")
    assert done.returncode == 0, done.stderr
    assert f"[{section}]" in done.stdout and f"[{section}\\sub]" in done.stdout
    lines = [line.split() for line in done.stdout.splitlines()]
    assert ["cbSelPoints", "1"] in lines and ["edCalqTri", "MNT", "TERRAIN"] in lines


def test_settings_shows_the_product_key_and_its_text_form(run_vexmont):
    done = run_vexmont("settings", "--reg")
    assert done.returncode == 0, done.stderr
    key, values = parse_reg_text(done.stdout)[0]
    assert key.lower() == PRODUCT_KEY.lower() and values.get("appname")
    plain = run_vexmont("settings", PRODUCT_KEY)
    assert plain.returncode == 0 and "appname" in plain.stdout


def test_settings_changes_values_the_section_has(run_vexmont, store, section):
    done = run_vexmont("settings", "hostcli", "--set", "edCalqTri=TIN 2", "--set", "cbselpoints=0")
    assert done.returncode == 0, done.stderr
    s = store.section("hostcli")
    assert s.text("edCalqTri") == "TIN 2" and s.text("cbSelPoints") == "0"


@pytest.mark.parametrize("item, message", [("nosuch=1", "has no value 'nosuch'"), ("cbSelPoints", "NAME=VALUE")])
def test_settings_refuses_a_change_it_cannot_make_and_changes_nothing(run_vexmont, store, section, item, message):
    done = run_vexmont("settings", "hostcli", "--set", "edCalqTri=CHANGED", "--set", item)
    assert done.returncode == 1
    assert message in done.stderr
    assert store.section("hostcli").text("edCalqTri") == "MNT TERRAIN"


GOOD_MODEL = "1|25.000|CN_MAJOR|1|0.500|1|5.000|CN_MINOR|8|0.000|" + "0|1.000|cdn|3|0.000|" * 3


@pytest.mark.parametrize("data, accepted", [(GOOD_MODEL, True), ("1|25.000|CN_MAJOR|", False)])
def test_settings_adds_contour_models_to_their_store(run_vexmont, store, data, accepted):
    key = PRODUCT_KEY + "\\courbes\\modeles"
    store.write(key, "Existing", GOOD_MODEL)
    done = run_vexmont("settings", "courbes\\modeles", "--set", f"Host CLI {accepted}={data}")
    assert done.returncode == (0 if accepted else 1), done.stderr
    models = store.key(key).values
    assert (f"Host CLI {accepted}" in models) == accepted
    if accepted:
        assert store.contour_model("Host CLI True").orders[1].layer == "CN_MINOR"
    else:
        assert "contour model" in done.stderr


def test_settings_of_a_missing_section_is_a_clear_error(run_vexmont):
    done = run_vexmont("settings", "no_such_section")
    assert done.returncode == 1 and "no key" in done.stderr and "Traceback" not in done.stderr


@pytest.fixture()
def drawing(tmp_path):
    doc, msp = new_doc()
    doc.layers.add("MNT", color=3)
    msp.add_3dface([(0, 0, 1), (10, 0, 2), (0, 10, 3)], dxfattribs={"layer": "MNT"})
    msp.add_lwpolyline([(0, 0), (10, 10)], dxfattribs={"layer": "CN", "color": 1})
    return save_doc(doc, tmp_path / "site.dxf")


@pytest.mark.parametrize("command", [["triangulate", "--batch"], ["contours", "--batch"], ["render", "-o", "x.png"]])
@pytest.mark.parametrize("problem, message", [("missing", "no such drawing"), ("damaged", "damaged")])
def test_a_missing_or_damaged_drawing_is_reported_and_nothing_is_written(run_vexmont, tmp_path, command, problem, message):
    path = tmp_path / "survey.dxf"
    if problem == "damaged":
        path.write_bytes(b"  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n")
    done = run_vexmont(command[0], path, *command[1:], cwd=tmp_path)
    assert done.returncode == 1
    assert message in done.stderr and str(path) in done.stderr and "Traceback" not in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == (["survey.dxf"] if problem == "damaged" else [])


def test_render_writes_a_picture(run_vexmont, drawing, tmp_path):
    out = tmp_path / "site.png"
    done = run_vexmont("render", drawing, "-o", out, "--dpi", "40", "--width", "4")
    assert done.returncode == 0, done.stderr
    data = out.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    assert width == 160 and 100 < height < 300  # 4 inches at 40 dpi, proportioned like the drawing
    assert str(out) in done.stdout


@pytest.mark.parametrize("name, message", [("site.xyz", "unknown picture format"), ("ro/site.png", "read-only")])
def test_render_refuses_a_target_it_cannot_write(run_vexmont, drawing, tmp_path, name, message):
    folder = tmp_path / "ro"
    folder.mkdir()
    os.chmod(folder, 0o555)
    try:
        done = run_vexmont("render", drawing, "-o", tmp_path / name)
    finally:
        os.chmod(folder, 0o755)
    assert done.returncode == 1 and message in done.stderr
    assert list(folder.iterdir()) == [] and not (tmp_path / name).exists()


def test_a_missing_answer_script_is_reported_before_anything_runs(run_vexmont, drawing):
    before = drawing.read_bytes()
    done = run_vexmont("triangulate", drawing, "--answers", drawing.with_name("none.json"))
    assert done.returncode == 1 and "no such answer script" in done.stderr
    assert drawing.read_bytes() == before


def _colour_pixels(png):
    import matplotlib.image as mpimg

    a = mpimg.imread(png)
    red = (a[:, :, 0] > 0.8) & (a[:, :, 1] < 0.3) & (a[:, :, 2] < 0.3)
    blue = (a[:, :, 2] > 0.8) & (a[:, :, 0] < 0.3) & (a[:, :, 1] < 0.3)
    return int(red.sum()), int(blue.sum())


@pytest.mark.parametrize(
    "layer_state, only, red_shown, blue_shown",
    [
        ("on", None, True, True),
        ("off", None, False, True),
        ("frozen", None, False, True),
        ("on", "BLUE", False, True),
        ("on", "red", True, False),
    ],
)
def test_render_shows_the_layers_a_user_sees(run_vexmont, tmp_path, layer_state, only, red_shown, blue_shown):
    doc, msp = new_doc()
    red = doc.layers.add("RED", color=1)
    {"off": red.off, "frozen": red.freeze}.get(layer_state, lambda: None)()
    doc.layers.add("BLUE", color=5)
    msp.add_line((0, 0), (100, 100), dxfattribs={"layer": "RED"})
    msp.add_line((0, 100), (100, 0), dxfattribs={"layer": "BLUE"})
    path = save_doc(doc, tmp_path / "lines.dxf")
    out = tmp_path / "lines.png"
    args = ["render", path, "-o", out, "--dpi", "30", "--width", "5"] + (["--layers", only] if only else [])
    done = run_vexmont(*args)
    assert done.returncode == 0, done.stderr
    r, b = _colour_pixels(out)
    assert (r > 20, b > 20) == (red_shown, blue_shown)
