"""The example survey of the main job: made from real elevation data, as a
surveyor's drawing looks, and (once the engine has the commands) modelled,
contoured and pictured end to end."""

import difflib
import gzip
import importlib.util
import os
import re
import subprocess

import numpy as np
import pytest
from matplotlib.path import Path as PlanPath

from host_helpers import ROOT
from vexmont_host.drawing import Drawing

EXAMPLE = ROOT / "examples" / "survey.dxf"
E_NOTIMPL = 0x80004001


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


# --- the main job and its golden results ----------------------------------
#
# The main job's own script runs on a copy of the example, and what it draws
# (the model's triangles, the contour lines) and the log it leaves are
# compared exactly with tests/fixtures/survey/. VX_REGENERATE_FIXTURES=1
# rewrites them from this run instead: review the diff before committing.

FIXTURES = ROOT / "tests" / "fixtures" / "survey"
REGENERATE = os.environ.get("VX_REGENERATE_FIXTURES") == "1"
MODEL_LAYER = "MNT"
CONTOUR_LAYERS = ["CN_MAITRESSES", "CN_INTERMEDIAIRES"]


@pytest.fixture(scope="module")
def main_job(host, layout, tmp_path_factory):
    import vexmont

    eng = vexmont.CreateObject("vexmont6.vxmt6")
    for code in ("111", "183"):  # a first step and a release step: harmless out of turn
        try:
            eng.lance(code)
        except vexmont.ComError as e:
            if e.hresult & 0xFFFFFFFF == E_NOTIMPL:
                pytest.skip(f"the engine does not have command {code} yet")
    out = tmp_path_factory.mktemp("example-output")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(layout["python"]), env.get("PYTHONPATH", "")])
    env["VEXMONT"] = str(host["launcher"])
    env["VEXMONT_UI"] = "batch"
    if os.environ.get("VX_PREFIX"):
        env.pop("VX_REG_TOOL", None)  # the installed command finds the tool beside itself
    done = subprocess.run(["bash", str(ROOT / "examples" / "run_example.sh"), str(out)],
                          capture_output=True, text=True, env=env, check=False)
    assert done.returncode == 0, done.stdout + done.stderr
    return out


def model_text(drawing):
    """The model as its vertices (x y z, sorted, exact) and its triangles as
    three vertex numbers each, in the order and corner order drawn."""
    corners = [tuple(map(tuple, f.corners[:3].tolist())) for f in drawing.faces([MODEL_LAYER])]
    vertices = sorted({p for t in corners for p in t})
    number = {p: i for i, p in enumerate(vertices)}
    lines = [f"vertices {len(vertices)}"]
    lines += [f"{x!r} {y!r} {z!r}" for x, y, z in vertices]
    lines.append(f"triangles {len(corners)}")
    lines += [" ".join(str(number[p]) for p in t) for t in corners]
    return "\n".join(lines) + "\n"


def contours_text(drawing):
    """Each contour line in drawing order: its layer, whether it is closed,
    its vertex count and altitude, then its vertices (x y, exact)."""
    lines = []
    for p in drawing.polylines(CONTOUR_LAYERS):
        lines.append(f"{p.layer} {'closed' if p.closed else 'open'} {len(p.points)} {p.points[0, 2]!r}")
        lines += [f"{x!r} {y!r}" for x, y in p.points[:, :2].tolist()]
    return "\n".join(lines) + "\n"


def log_bytes(path, folder):
    """The log as written, but for the two fields that differ from run to
    run: the drawing's folder and the date and time."""
    data = path.read_bytes()
    data = data.replace(str(folder).encode("cp1252"), b"<dossier>")
    return re.sub(rb"(?m)^Date : .*?(\r?)$", rb"Date : <date>   <heure>\1", data)


def _stored(name, actual):
    """The fixture's content (bytes); rewritten from `actual` first when
    regenerating. Files ending in .gz are kept compressed."""
    path = FIXTURES / name
    if REGENERATE:
        path.parent.mkdir(parents=True, exist_ok=True)
        if name.endswith(".gz"):
            with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as f:
                f.write(actual)
        else:
            path.write_bytes(actual)
    if not path.exists():
        pytest.fail(f"{path} is missing: run the tests once with VX_REGENERATE_FIXTURES=1 and review it")
    data = path.read_bytes()
    return gzip.decompress(data) if name.endswith(".gz") else data


def assert_golden(name, actual):
    expected = _stored(name, actual)
    if actual == expected:
        return
    a, e = actual.decode("cp1252").splitlines(), expected.decode("cp1252").splitlines()
    first = next((i for i, (x, y) in enumerate(zip(a, e)) if x != y), min(len(a), len(e)))
    changed = sum(x != y for x, y in zip(a, e)) + abs(len(a) - len(e))
    diff = difflib.unified_diff(e[max(0, first - 3):first + 12], a[max(0, first - 3):first + 12],
                                f"{name} (fixture)", f"{name} (this run)", lineterm="", n=3)
    pytest.fail(f"{name}: {changed} of {len(e)} lines differ from the fixture, the first at line {first + 1}\n"
                + "\n".join(diff) + "\n(VX_REGENERATE_FIXTURES=1 rewrites the fixtures when the change is meant)")


def test_the_example_model_is_the_golden_one(main_job):
    assert_golden("model.txt", model_text(Drawing.open(main_job / "survey.dxf")).encode())


def test_the_example_contours_are_the_golden_ones(main_job):
    assert_golden("contours.txt.gz", contours_text(Drawing.open(main_job / "survey.dxf")).encode())


def test_the_example_log_is_the_golden_one(main_job):
    assert_golden("survey_log.txt", log_bytes(main_job / "survey_log.txt", main_job))


def test_the_main_job_models_contours_and_pictures_the_survey(main_job, example):
    _, _, shores, outline = example
    model = Drawing.open(main_job / "survey.dxf")
    centres = np.array([f.corners[:3].mean(axis=0) for f in model.faces([MODEL_LAYER])])
    assert len(centres)
    assert PlanPath(outline.points[:, :2]).contains_points(centres[:, :2]).all()  # nothing outside the site
    assert not PlanPath(shores[0].points[:, :2]).contains_points(centres[:, :2]).any()  # nothing in the pond
    assert all(model.polylines([layer]) for layer in CONTOUR_LAYERS)
    assert (main_job / "survey.png").read_bytes()[:4] == b"\x89PNG"
