"""Smoothing of flat polylines done by the host, as a CAD program smooths a
polyline it has drawn: a curve fitted through every vertex ("Simple"), or a
spline that the vertices only frame ("Spline").

Both work in plan; every output vertex has the altitude of the first input
vertex (contour lines are flat). A line whose first and last vertices
coincide in plan is treated as closed and comes back closed the same way.
"""

import numpy as np

CLOSED_TOLERANCE = 1e-6


def is_closed(points):
    p = np.asarray(points, dtype=np.float64).reshape(-1, 3)
    return len(p) > 2 and bool(np.all(np.abs(p[0, :2] - p[-1, :2]) <= CLOSED_TOLERANCE))


def _with_z(xy, z):
    return np.column_stack([xy, np.full(len(xy), z)])


def fit_through(points, per_span=4):
    """A centripetal Catmull-Rom curve through every vertex, `per_span`
    pieces between two vertices."""
    p = np.asarray(points, dtype=np.float64).reshape(-1, 3)
    if len(p) < 3 or per_span < 2:
        return p.copy()
    z = p[0, 2]
    closed = is_closed(p)
    xy = p[:, :2]
    if closed:
        ring = xy[:-1]
        ext = np.vstack([ring[-1:], ring, ring[:2]])
    else:
        ext = np.vstack([2 * xy[0] - xy[1], xy, 2 * xy[-1] - xy[-2]])
    out = [ext[1]]
    for i in range(1, len(ext) - 2):
        p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
        t0 = 0.0
        t1 = t0 + max(np.linalg.norm(p1 - p0), 1e-12) ** 0.5
        t2 = t1 + max(np.linalg.norm(p2 - p1), 1e-12) ** 0.5
        t3 = t2 + max(np.linalg.norm(p3 - p2), 1e-12) ** 0.5
        for t in np.linspace(t1, t2, per_span + 1)[1:]:
            a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1
            a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2
            a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3
            b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2
            b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3
            out.append((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2)
    result = np.array(out)
    result[-1] = ext[1] if closed else ext[-2]  # the end vertex exactly
    return _with_z(result, z)


def bspline(points, density=8):
    """A uniform cubic B-spline framed by the vertices, `density` pieces per
    span (at least one). An open line keeps its two end vertices."""
    p = np.asarray(points, dtype=np.float64).reshape(-1, 3)
    if len(p) < 3:
        return p.copy()
    n = max(int(density), 1)
    z = p[0, 2]
    closed = is_closed(p)
    xy = p[:, :2]
    if closed:
        ring = xy[:-1]
        ctrl = np.vstack([ring[-1:], ring, ring[:2]])
    else:
        ctrl = np.vstack([xy[:1], xy[:1], xy, xy[-1:], xy[-1:]])
    t = np.arange(n) / n
    basis = np.column_stack([(1 - t) ** 3, 3 * t**3 - 6 * t**2 + 4, -3 * t**3 + 3 * t**2 + 3 * t + 1, t**3]) / 6
    pieces = [basis @ ctrl[i : i + 4] for i in range(len(ctrl) - 3)]
    result = np.vstack(pieces + [ctrl[-3:-2] if closed else xy[-1:]])
    if closed:
        result[-1] = result[0]
    else:
        result[0] = xy[0]
        result[-1] = xy[-1]
    # Repeated end vertices give pieces of zero length at the ends.
    keep = np.ones(len(result), dtype=bool)
    keep[1:] = np.any(np.abs(np.diff(result, axis=0)) > CLOSED_TOLERANCE, axis=1)
    keep[-1] = True
    return _with_z(result[keep], z)
