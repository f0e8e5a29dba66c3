"""Runs a surveyor gets wrong: stored choices a dialog refuses, a section
of no length, a damaged answer script, a layer name mistyped. Each ends in
one clear line (no traceback) that says what to change, with exit status 1,
and the drawing as it was."""

import ezdxf
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.settings import PRODUCT_KEY


@pytest.fixture()
def site(tmp_path):
    doc, msp = new_doc()
    z = lambda x, y: 100 + 0.01 * ((x - 30) ** 2 + (y - 30) ** 2)  # noqa: E731
    for i in range(6):
        for j in range(6):
            xa, xb, ya, yb = i * 10, (i + 1) * 10, j * 10, (j + 1) * 10
            msp.add_3dface([(xa, ya, z(xa, ya)), (xb, ya, z(xb, ya)), (xb, yb, z(xb, yb))], dxfattribs={"layer": "MNT"})
            msp.add_3dface([(xa, ya, z(xa, ya)), (xb, yb, z(xb, yb)), (xa, yb, z(xa, yb))], dxfattribs={"layer": "MNT"})
    for k in range(12):
        msp.add_point((k * 4.5 + 1, (k * 7) % 55 + 2, 100 + k), dxfattribs={"layer": "TOPO"})
    return save_doc(doc, tmp_path / "site.dxf")


def one_line(done):
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and "Traceback" not in done.stderr, done.stderr
    return lines[0]


# command, its arguments, and the section whose model layer is left empty.
EMPTY_LAYER = [
    ("extremes", [], "zminmax", "calque1"),
    ("flow", ["--at", "12,31"], "ecoulement", "calque1"),
    ("identify", ["--at", "20,20"], "idpoint", "calqueMNT"),
    ("flood", ["--at", "30,30", "--height", "2"], "inonde", "calque1"),
]


@pytest.mark.parametrize("command, args, section, value", EMPTY_LAYER)
def test_stored_choices_a_dialog_refuses_say_where_to_change_them(command, args, section, value, site, store,
                                                                   run_vexmont):
    store.write(PRODUCT_KEY + "\\" + section, value, "")
    before = site.read_bytes()
    done = run_vexmont("--lang", "en", command, site, "--batch", *args)
    assert done.returncode == 1, done.stderr
    line = one_line(done)
    assert "does not accept its stored choices" in line and "The layer name is empty" in line
    assert f'"vexmont settings {section} --set NAME=VALUE"' in line and "without --batch" in line
    assert site.read_bytes() == before


def test_a_step_the_engine_stops_with_a_message_is_an_error_said_once(site, store, run_vexmont):
    before = site.read_bytes()
    done = run_vexmont("--lang", "en", "section", site, "--batch", "--from", "5,5", "--to", "5,5",
                       "--faces-layer", "MNT")
    assert done.returncode == 1, done.stderr
    assert one_line(done) == ("vexmont: The start and the end of the section line coincide: the section has no "
                              "length. The drawing is unchanged.")
    assert site.read_bytes() == before


def test_an_answer_script_that_is_no_json_is_refused_before_any_dialog(site, tmp_path, run_vexmont):
    script = tmp_path / "answers.json"
    script.write_text('[{"form": "frmSelectMNT", "actions": [{"click": "btAppliquer"}]')
    before = site.read_bytes()
    done = run_vexmont("contours", site, "--answers", script)
    assert done.returncode == 1
    line = one_line(done)
    assert line.startswith(f"vexmont: {script}: not an answer script") and "line 1" in line
    assert site.read_bytes() == before


def test_a_mistyped_point_layer_is_named_with_the_layers_there_are(site, store, run_vexmont):
    doc = ezdxf.readfile(site)
    doc.modelspace().add_polyline3d([(0, 0, 100), (50, 2, 104), (48, 50, 103), (3, 45, 101)], close=True,
                                    dxfattribs={"layer": "BRK"})
    doc.saveas(site)
    store.write(PRODUCT_KEY + "\\triangulation", "edCalqTri", "TIN")
    # The points are looked for on a layer that is not there; the break
    # line alone makes a model.
    done = run_vexmont("triangulate", site, "--batch", "--points-layer", "T0PO", "--breaklines-layer", "*",
                       "--replace")
    assert "the point layer filter names layers the drawing does not have: T0PO (its layers: 0" in done.stderr
    assert "MNT" in done.stderr.split("(its layers:")[1] and "TOPO" in done.stderr.split("(its layers:")[1]
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("args, code, message", [
    (["--dpi", "0"], 2, "--dpi: '0': a resolution in dots per inch must be above 0"),
    (["--dpi", "high"], 2, "'high' is not a resolution in dots per inch"),
    (["--width", "-1"], 2, "--width: '-1': a width in inches must be above 0"),
    (["--width", "nan"], 2, "'nan': a width in inches must be above 0"),
    (["--dpi", "100000"], 1, "makes a picture 1200000 dots wide, more than the 65535"),
])
def test_a_picture_size_that_cannot_be_made_is_refused_before_drawing(site, tmp_path, run_vexmont, args, code,
                                                                      message):
    out = tmp_path / "plan.png"
    done = run_vexmont("render", site, "-o", out, *args)
    assert done.returncode == code and message in done.stderr, done.stderr
    assert "internal error" not in done.stderr and not out.exists()


@pytest.mark.parametrize("command", [["triangulate", "--batch"], ["contours", "--batch", "--faces-layer", "MNT"],
                                     ["render"], ["export-points", "--batch"]])
@pytest.mark.parametrize("where", ["folder", "nowhere"])
def test_an_output_that_cannot_be_written_is_refused_before_the_command_runs(site, tmp_path, run_vexmont, command,
                                                                           where):
    if where == "folder":
        out = tmp_path / "sub"
        out.mkdir()
        expected = f"vexmont: {out} is a folder: give -o the name of the file to write; nothing was done"
    else:
        out = tmp_path / "missing" / "out.dxf"
        expected = f"vexmont: {out.parent}: no such folder to write out.dxf in; nothing was done"
    before = sorted(p.name for p in tmp_path.iterdir())
    done = run_vexmont(command[0], site, *command[1:], "-o", out)
    assert done.returncode == 1 and one_line(done) == expected
    # Nothing was written, the triangulation's log neither.
    assert sorted(p.name for p in tmp_path.iterdir()) == before
