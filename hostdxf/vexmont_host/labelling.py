"""Where altitude labels go on a contour line, and the pieces of the line
that stay once it is cut under them.

A line is a plan path (n, 2) of distinct consecutive vertices; a closed
line returns to its first vertex without repeating it. Positions along a
line are arc lengths from its first vertex.
"""

import math
from dataclasses import dataclass

import numpy as np

# Width of a character of the host's text font (DejaVu Sans digits), in
# text heights, a little above the true advance so that a cut clears the text.
DIGIT_WIDTH = 0.9


@dataclass(frozen=True)
class Station:
    s: float  # arc length from the line's first vertex
    x: float
    y: float
    angle: float  # direction of the line there, degrees counter-clockwise from +x


def text_width(text, height):
    return DIGIT_WIDTH * height * len(text)


def clean(points, closed):
    """The plan path without repeated vertices (and without the closing
    vertex of a closed line that repeats its first)."""
    p = np.asarray(points, dtype=np.float64).reshape(-1, np.shape(points)[-1])[:, :2]
    if len(p) > 1:
        keep = np.ones(len(p), dtype=bool)
        keep[1:] = np.any(p[1:] != p[:-1], axis=1)
        p = p[keep]
    if closed and len(p) > 1 and np.array_equal(p[0], p[-1]):
        p = p[:-1]
    return p


def _path(p, closed):
    """The vertices walked in order (the first again at the end of a closed
    line) and their arc lengths."""
    walk = np.vstack([p, p[:1]]) if closed and len(p) > 2 else p
    seg = np.hypot(*np.diff(walk, axis=0).T) if len(walk) > 1 else np.zeros(0)
    return walk, np.concatenate([[0.0], np.cumsum(seg)])


def length(p, closed):
    return float(_path(p, closed)[1][-1])


def station_at(p, closed, s):
    return stations_at(p, closed, [s])[0]


def stations_at(p, closed, lengths):
    walk, cum = _path(p, closed)
    if len(walk) < 2:
        raise ValueError("a line of fewer than two distinct vertices has no direction")
    s = np.asarray(lengths, dtype=np.float64)
    i = np.clip(np.searchsorted(cum, s, side="right") - 1, 0, len(walk) - 2)
    d = walk[i + 1] - walk[i]
    t = (s - cum[i]) / (cum[i + 1] - cum[i])
    xy = walk[i] + t[:, None] * d
    angles = np.degrees(np.arctan2(d[:, 1], d[:, 0]))
    return [Station(float(a), float(x), float(y), float(g)) for a, (x, y), g in zip(s, xy, angles)]


def stations_every(p, closed, spacing, fallback_width=0.0):
    """Labels repeated at `spacing` along the line, the first half a spacing
    from its start; a line too short for one gets one at its middle when it
    is longer than `fallback_width` (the label and its margins)."""
    total = length(p, closed)
    if total <= 0:
        return []
    count = int(math.floor(total / spacing + 0.5))
    stations = stations_at(p, closed, spacing * (np.arange(count) + 0.5)) if count else []
    if not stations and total > fallback_width:
        stations = [station_at(p, closed, total / 2)]
    return stations


def stations_on_line(p, closed, a, b):
    """Where the segment a-b crosses the line, in order along the line."""
    walk, cum = _path(p, closed)
    if len(walk) < 2:
        return []
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    r = b - a
    q0 = walk[:-1]
    d = walk[1:] - q0
    den = d[:, 0] * r[1] - d[:, 1] * r[0]
    w = a - q0
    with np.errstate(divide="ignore", invalid="ignore"):
        u = (w[:, 0] * r[1] - w[:, 1] * r[0]) / den  # along the contour's segment
        t = (w[:, 0] * d[:, 1] - w[:, 1] * d[:, 0]) / den  # along a-b
    hit = (den != 0) & (u >= 0) & (u <= 1) & (t >= 0) & (t <= 1)
    found = []
    for i in np.flatnonzero(hit):
        s = float(cum[i] + u[i] * (cum[i + 1] - cum[i]))
        # A crossing at a vertex is found on both its segments.
        if found and abs(s - found[-1]) <= 1e-9 * max(1.0, cum[-1]):
            continue
        if closed and found and abs(s - cum[-1] - found[0]) <= 1e-9 * max(1.0, cum[-1]):
            continue
        found.append(s)
    return [station_at(p, closed, s) for s in found]


def nearest_station(p, closed, at):
    """The point of the line nearest to `at`, and its distance."""
    walk, cum = _path(p, closed)
    at = np.asarray(at, dtype=np.float64)
    if len(walk) < 2:
        return None, math.inf
    q0 = walk[:-1]
    d = walk[1:] - q0
    u = np.clip(np.einsum("ij,ij->i", at - q0, d) / np.einsum("ij,ij->i", d, d), 0.0, 1.0)
    foot = q0 + u[:, None] * d
    dist = np.hypot(*(foot - at).T)
    i = int(np.argmin(dist))
    return station_at(p, closed, float(cum[i] + u[i] * (cum[i + 1] - cum[i]))), float(dist[i])


def reading_angle(angle):
    """The direction turned by half a turn when the text would read upside
    down: the result lies in (-90, 90]."""
    a = (angle + 180.0) % 360.0 - 180.0
    if a > 90.0:
        a -= 180.0
    elif a <= -90.0:
        a += 180.0
    return a


def _sub_path(walk, cum, a, b):
    i = int(np.searchsorted(cum, a, side="right"))
    j = int(np.searchsorted(cum, b, side="left"))
    ends = []
    for s in (a, b):
        k = int(np.clip(np.searchsorted(cum, s, side="right") - 1, 0, len(walk) - 2))
        t = (s - cum[k]) / (cum[k + 1] - cum[k])
        ends.append(walk[k] + t * (walk[k + 1] - walk[k]))
    return np.vstack([ends[0], walk[i:j], ends[1]])


def cut(p, closed, gaps):
    """The open pieces of the line left once the stretches `gaps` (s0, s1)
    are taken out; pieces shorter than a millionth of the line are dropped."""
    walk, cum = _path(p, closed)
    total = float(cum[-1])
    if total <= 0 or not gaps:
        return [p]
    if closed:
        # Walk the line twice so that a piece can run past the first vertex.
        walk = np.vstack([walk, walk[1:]])
        cum = np.concatenate([cum, cum[1:] + total])
        spans = sorted(((s0 % total), (s0 % total) + (s1 - s0)) for s0, s1 in gaps)
    else:
        spans = sorted((max(0.0, s0), min(total, s1)) for s0, s1 in gaps)
    merged = []
    for s0, s1 in spans:
        if merged and s0 <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], s1)
        else:
            merged.append([s0, s1])
    if closed and len(merged) > 1 and merged[-1][1] >= merged[0][0] + total:
        first = merged.pop(0)
        merged[-1][1] = max(merged[-1][1], first[1] + total)
    if closed:
        if merged[0][1] - merged[0][0] >= total:
            return []
        kept = [(merged[k][1], merged[k + 1][0] if k + 1 < len(merged) else merged[0][0] + total)
                for k in range(len(merged))]
    else:
        bounds = [0.0] + [v for span in merged for v in span] + [total]
        kept = list(zip(bounds[0::2], bounds[1::2]))
    tiny = 1e-6 * total
    return [_sub_path(walk, cum, a, b) for a, b in kept if b - a > tiny]
