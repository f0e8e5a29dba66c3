"""The polyline tools in turn on the shipped drawing of broken survey lines,
as examples/run_polylines_example.sh runs them: the field pieces come out
as the surveyed lines, every vertex on its point, and the rest of the
drawing as it was."""

import collections
import os
import subprocess
from pathlib import Path

import ezdxf
import pytest

ROOT = Path(__file__).resolve().parents[3]


@pytest.fixture(scope="module")
def cleaned(host, layout, tmp_path_factory):
    out = tmp_path_factory.mktemp("polylines-output")
    env = dict(os.environ)
    # A settings store of its own: the example sets the tools' choices.
    env["VEXMONT_HKCU"] = str(out / "registry.db")
    subprocess.run([str(layout["regsvr"]), "/s", f"/i:{layout['install']}", str(layout["lib"])],
                   env=env, check=True)
    env["PYTHONPATH"] = os.pathsep.join([str(layout["python"]), env.get("PYTHONPATH", "")])
    env["VEXMONT"] = str(host["launcher"])
    env["VEXMONT_UI"] = "batch"
    if os.environ.get("VX_PREFIX"):
        env.pop("VX_REG_TOOL", None)
    done = subprocess.run(["bash", str(ROOT / "examples" / "run_polylines_example.sh"), str(out)],
                          capture_output=True, text=True, env=env, check=False)
    assert done.returncode == 0, done.stdout + done.stderr
    return out


def by_layer(msp):
    return collections.Counter((e.dxftype(), e.dxf.layer) for e in msp)


def test_the_pieces_become_the_surveyed_lines_on_their_points(cleaned):
    before = ezdxf.readfile(ROOT / "examples" / "broken_polylines.dxf").modelspace()
    after = ezdxf.readfile(cleaned / "broken_polylines.dxf").modelspace()
    points = {tuple(e.dxf.location) for e in after.query("POINT[layer=='TOPO_POINTS']")}
    assert points == {tuple(e.dxf.location) for e in before.query("POINT[layer=='TOPO_POINTS']")}
    lines = [list(p.points()) for p in after.query("POLYLINE[layer=='LINEWORK']")]
    assert len(before.query("POLYLINE[layer=='LINEWORK']")) > 400
    assert len(lines) == 6
    vertices = [tuple(v) for line in lines for v in line]
    assert set(vertices) == points, "every vertex on a surveyed point, every point on a line"
    assert len(vertices) == len(points), "no vertex twice"
    for line in lines:
        steps = [((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2) ** 0.5 for a, b in zip(line, line[1:])]
        assert max(steps) < 12, "a line runs from point to neighbouring point"
        xs = [v[0] for v in line]
        assert xs == sorted(xs) or xs == sorted(xs, reverse=True), "a line runs one way"


def test_the_track_is_draped_and_the_rest_is_kept(cleaned):
    before = ezdxf.readfile(ROOT / "examples" / "broken_polylines.dxf").modelspace()
    after = ezdxf.readfile(cleaned / "broken_polylines.dxf").modelspace()
    counts = by_layer(after)
    assert counts[("LWPOLYLINE", "PLAN")] == by_layer(before)[("LWPOLYLINE", "PLAN")] == 2
    tracks = [list(p.points()) for p in after.query("POLYLINE[layer=='TRACK_3D']")]
    assert len(tracks) == 2
    zs = [v[2] for t in tracks for v in t]
    assert min(zs) > 300 and max(zs) - min(zs) > 1, "the track takes the ground's altitudes"
    assert (cleaned / "before.png").stat().st_size > 0 and (cleaned / "after.png").stat().st_size > 0
