"""Smoothing of contour lines done by the host."""

import numpy as np
import pytest

from vexmont_host.smoothing import bspline, fit_through, is_closed

OPEN = np.array([(0, 0, 7), (10, 0, 7), (12, 8, 7), (20, 10, 7), (25, 3, 7)], dtype=float)
RING = np.array([(0, 0, 3), (10, 0, 3), (12, 9, 3), (2, 11, 3), (0, 0, 3)], dtype=float)


def _contains_in_order(line, vertices):
    k = 0
    for p in line:
        if k < len(vertices) and np.allclose(p[:2], vertices[k][:2], atol=1e-9):
            k += 1
    return k == len(vertices)


@pytest.mark.parametrize("line", [OPEN, RING], ids=["open", "closed"])
def test_the_fitted_curve_passes_through_every_vertex(line):
    out = fit_through(line, per_span=5)
    assert len(out) == 5 * (len(line) - 1) + 1
    assert _contains_in_order(out, line)
    assert np.all(out[:, 2] == line[0, 2])
    assert is_closed(out) == is_closed(line)


@pytest.mark.parametrize("density", [0, 1, 8])
def test_the_spline_keeps_the_ends_of_an_open_line_and_stays_in_its_frame(density):
    out = bspline(OPEN, density)
    np.testing.assert_array_equal(out[0], OPEN[0])
    np.testing.assert_array_equal(out[-1], OPEN[-1])
    assert len(out) >= len(OPEN) and np.all(out[:, 2] == 7)
    lo, hi = OPEN[:, :2].min(axis=0), OPEN[:, :2].max(axis=0)
    assert np.all(out[:, :2] >= lo - 1e-9) and np.all(out[:, :2] <= hi + 1e-9)
    assert not np.any(np.all(np.abs(np.diff(out[:, :2], axis=0)) <= 1e-6, axis=1))  # no repeated vertex


def test_a_closed_line_stays_closed_and_smooth_lines_of_a_straight_one_stay_straight():
    ring = bspline(RING, 4)
    assert is_closed(ring) and len(ring) == 4 * (len(RING) - 1) + 1
    straight = np.column_stack([np.arange(6.0), 2 * np.arange(6.0) + 1, np.full(6, 4.0)])
    for out in (bspline(straight, 3), fit_through(straight)):
        np.testing.assert_allclose(out[:, 1], 2 * out[:, 0] + 1, atol=1e-9)


def test_lines_too_short_to_smooth_come_back_as_they_are():
    two = OPEN[:2]
    np.testing.assert_array_equal(bspline(two), two)
    np.testing.assert_array_equal(fit_through(two), two)
