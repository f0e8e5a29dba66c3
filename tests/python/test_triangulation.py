"""The triangulation command as a host script drives it: steps 111 to 116
with the exchange arrays, and the log it leaves beside the drawing."""

import math

import numpy as np
import pytest

import vexmont

E_UNEXPECTED = 0x8000FFFF


def run(eng, drawing, points, lines=(), outline=None, holes=None):
    eng.lance("111")
    eng.AXPoints = np.asarray(points, dtype=np.float64).ravel()
    eng.lance("113")
    for vertices, closed in lines:
        eng.AXPoints = np.asarray(vertices, dtype=np.float64).ravel()
        eng.AXData = [-1 if closed else 0]
        eng.lance("112")
    if outline is not None:
        eng.AXPoints = np.asarray(outline, dtype=np.float64).ravel()
        eng.AXData = [-1]
        eng.lance("114")
    if holes is not None:
        eng.AXPoints = np.asarray(holes, dtype=np.float64).ravel()
        eng.lance("115")
    eng.AXData = [str(drawing)]
    eng.lance("116")
    count = eng.resultat
    tris = np.asarray(eng.AXPoints, dtype=np.float64).reshape(-1, 3, 3) if count > 0 else np.zeros((0, 3, 3))
    return count, tris


def area(tris):
    a = tris[:, 1, :2] - tris[:, 0, :2]
    b = tris[:, 2, :2] - tris[:, 0, :2]
    return float(np.sum(a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0]) / 2)


def grid(n, step):
    return [(i * step + 0.013 * ((7 * i + 3 * j) % 5), j * step + 0.011 * ((3 * i + 7 * j) % 5), i + j)
            for i in range(n + 1) for j in range(n + 1)]


def test_points_only_give_the_hull_counter_clockwise(eng, tmp_path):
    count, tris = run(eng, tmp_path / "plan", [(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4), (5, 5, 5)])
    assert count == 4 == len(tris)
    assert area(tris) == pytest.approx(100)
    a = tris[:, 1, :2] - tris[:, 0, :2]
    b = tris[:, 2, :2] - tris[:, 0, :2]
    assert np.all(a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0] > 0)


def test_crossing_break_lines_meet_at_a_model_point(eng, tmp_path):
    corners = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)]
    lines = [([(1, 1, 0), (9, 9, 8)], False), ([(1, 9, 100), (9, 1, 200)], False)]
    count, tris = run(eng, tmp_path / "plan", corners, lines)
    assert count > 0
    at_crossing = [p for p in tris.reshape(-1, 3) if abs(p[0] - 5) < 1e-9 and abs(p[1] - 5) < 1e-9]
    assert at_crossing and all(p[2] == pytest.approx(4) for p in at_crossing)


def test_outline_with_a_hole(eng, tmp_path):
    hole = [(4, 4, 0), (6, 4, 0), (6, 6, 0), (4, 6, 0)]
    outline = [(1, 1, 0), (9, 1, 0), (9, 9, 0), (1, 9, 0)]
    count, tris = run(eng, tmp_path / "plan", grid(10, 1), [(hole, True)], outline, [(5.3, 4.6, 0)])
    assert count == len(tris) > 0
    assert area(tris) == pytest.approx(64 - 4, abs=1e-9)


def test_three_points_in_a_line_return_nothing(eng, tmp_path):
    eng.AXPoints = [42.0, 42.0, 42.0]
    count, _ = run(eng, tmp_path / "plan", [(0, 0, 0), (1, 1, 0), (2, 2, 0)])
    assert count == 0


def test_log_beside_the_drawing(eng, tmp_path):
    count, _ = run(eng, tmp_path / "plan", grid(3, 1))
    data = (tmp_path / "plan_log.txt").read_bytes()
    lines = data.split(b"\r\n")
    assert lines[-1] == b"" and len(lines) == 25
    assert b"\n" not in data.replace(b"\r\n", b"")
    assert lines[4].endswith(str(tmp_path / "plan").encode() + b".Dwg")
    assert lines[23].endswith(str(count).encode())
    assert lines[0] == b"-" * 25 + b" "


@pytest.mark.parametrize("step, points, data", [
    ("113", [0.0, 0.0, 0.0, 1.0, math.nan, 0.0, 2.0, 0.0, 1.0], None),
    ("113", 3.0, None),
    ("112", [0.0, 0.0, 0.0, 1.0, 1.0, 1.0], None),
    ("112", [0.0, 0.0, 0.0, 1.0, 1.0, 1.0], [math.nan]),  # a closed flag that is not a number
    ("114", [0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0], [math.inf]),
])
def test_bad_input_fails_and_the_next_run_starts_clean(eng, tmp_path, step, points, data):
    eng.lance("111")
    eng.AXPoints = points
    eng.AXData = data
    with pytest.raises(vexmont.ComError) as info:
        eng.lance(step)
    assert info.value.hresult == E_UNEXPECTED
    assert info.value.description
    with pytest.raises(vexmont.ComError):
        eng.lance("116")  # the failed run is gone
    count, _ = run(eng, tmp_path / "plan", [(0, 0, 0), (10, 0, 0), (0, 10, 0)])
    assert count == 1


def test_log_in_a_missing_folder_fails_and_releases_the_run(eng, tmp_path):
    with pytest.raises(vexmont.ComError) as info:
        run(eng, tmp_path / "nowhere" / "plan", [(0, 0, 0), (10, 0, 0), (0, 10, 0)])
    assert info.value.hresult == E_UNEXPECTED
    assert "nowhere" in info.value.description
    count, _ = run(eng, tmp_path / "plan", [(0, 0, 0), (10, 0, 0), (0, 10, 0)])
    assert count == 1
