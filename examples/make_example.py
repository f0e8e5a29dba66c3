#!/usr/bin/python3
"""Builds examples/survey.dxf, the survey drawing of the main job, from real
elevation data: the Jacksboro fault DEM (3 arc-second grid, Tennessee) that
Debian ships with matplotlib (package python-matplotlib-data).

The drawing is what a surveyor hands over for a terrain model:
  TOPO_POINTS  about four thousand survey points, scattered (a jittered
               pattern, denser nowhere), their altitudes read from the grid;
  BREAKLINES   3D polylines along the main valley floors and one ridge,
               traced on the grid by steepest descent, and the closed
               shoreline of a pond (a flat water surface of the grid);
  OUTLINE      the closed 3D polyline of the site boundary;
  HOLES        one point inside the pond, where the model has no ground.

Coordinates are metres on a projected grid: the DEM's geographic grid is
projected locally (equirectangular about the site's centre) and shifted to
east ~1 000 000, north ~2 000 000, as a national grid puts a site. The same
seed gives the same drawing.

    /usr/bin/python3 examples/make_example.py [-o examples/survey.dxf]
"""

import argparse
import math
from pathlib import Path

import numpy as np
from matplotlib import cbook
from matplotlib.path import Path as PlanPath
from scipy.interpolate import RegularGridInterpolator

import ezdxf

# The site: grid rows (north to south) and columns (west to east) of the DEM.
ROWS = (130, 174)
COLS = (333, 387)
EAST0, NORTH0 = 1_000_000.0, 2_000_000.0
POND_LEVEL = 305.0  # the flat water surface in the grid
SPACING = 58.0  # survey point spacing, metres
EARTH = 6_371_000.0


def load_dem():
    dem = cbook.get_sample_data("jacksboro_fault_dem.npz", np_load=True)
    z = dem["elevation"].astype(np.float64)
    # Row 0 is the north edge ("ymin" holds the northern latitude).
    north, west, step = float(dem["ymin"]), float(dem["xmin"]), float(dem["dx"])
    return z, north, west, step


class Site:
    """The window of the grid, in metres east and north."""

    def __init__(self):
        z, north, west, step = load_dem()
        r0, r1 = ROWS
        c0, c1 = COLS
        self.z = z[r0:r1, c0:c1]
        lat_c = math.radians(north - step * (r0 + r1) / 2)
        self.dy = math.radians(step) * EARTH  # metres per row
        self.dx = math.radians(step) * EARTH * math.cos(lat_c)  # metres per column
        nrows, ncols = self.z.shape
        # Grid node (i, j) lies at east = E0 + j dx, north = N0 + (nrows-1-i) dy.
        self.east = EAST0 + 1234.0 + np.arange(ncols) * self.dx
        self.north = NORTH0 + 5678.0 + np.arange(nrows)[::-1] * self.dy
        self._interp = RegularGridInterpolator((self.north[::-1], self.east), self.z[::-1], method="linear")

    def en(self, i, j):
        """Metres of fractional grid positions (row i, column j)."""
        i, j = np.asarray(i, dtype=float), np.asarray(j, dtype=float)
        return self.east[0] + j * self.dx, self.north[0] - i * self.dy

    def altitude(self, e, n):
        return self._interp(np.column_stack([n, e]))

    @property
    def bounds(self):
        return self.east[0], self.east[-1], self.north[-1], self.north[0]


def d8_receivers(z, dx, dy):
    """For each cell, the neighbour of steepest descent (flat index), or -1."""
    nrows, ncols = z.shape
    best = np.zeros(z.shape)
    receiver = np.full(z.shape, -1, dtype=np.int64)
    for di in (-1, 0, 1):
        for dj in (-1, 0, 1):
            if di == dj == 0:
                continue
            dist = math.hypot(di * dy, dj * dx)
            shifted = np.full(z.shape, np.inf)
            src = (slice(max(di, 0), nrows + min(di, 0)), slice(max(dj, 0), ncols + min(dj, 0)))
            dst = (slice(max(-di, 0), nrows + min(-di, 0)), slice(max(-dj, 0), ncols + min(-dj, 0)))
            shifted[dst] = z[src]
            slope = (z - shifted) / dist
            better = slope > best
            best[better] = slope[better]
            ii, jj = np.nonzero(better)
            receiver[better] = (ii + di) * ncols + (jj + dj)
    return receiver.ravel()


def filled(z):
    """The grid with its pits and flats filled so that every cell drains to
    the edge (priority flood, with a small rise across flats)."""
    import heapq

    nrows, ncols = z.shape
    out = z.copy()
    done = np.zeros(z.shape, dtype=bool)
    heap = []
    for i in range(nrows):
        for j in range(ncols):
            if i in (0, nrows - 1) or j in (0, ncols - 1):
                heapq.heappush(heap, (z[i, j], i, j))
                done[i, j] = True
    while heap:
        level, i, j = heapq.heappop(heap)
        for di in (-1, 0, 1):
            for dj in (-1, 0, 1):
                a, b = i + di, j + dj
                if 0 <= a < nrows and 0 <= b < ncols and not done[a, b]:
                    done[a, b] = True
                    out[a, b] = max(z[a, b], level + 1e-3)
                    heapq.heappush(heap, (out[a, b], a, b))
    return out


def main_channels(z, dx, dy, count, minimum):
    """The `count` largest flow paths of the grid, each traced from where it
    leaves the grid up the branch that drains most, as lists of (row,
    column), upstream end first."""
    from scipy.ndimage import gaussian_filter

    routed = filled(gaussian_filter(z, 0.8))
    receiver = d8_receivers(routed, dx, dy)
    order = np.argsort(-routed.ravel(), kind="stable")
    acc = np.ones(z.size)
    for cell in order:
        if receiver[cell] >= 0:
            acc[receiver[cell]] += acc[cell]
    upstream = [[] for _ in range(z.size)]
    for cell, down in enumerate(receiver):
        if down >= 0:
            upstream[down].append(cell)
    outlets = [c for c in np.argsort(-acc, kind="stable") if receiver[c] < 0 and acc[c] >= minimum]
    paths = []
    for outlet in outlets[:count]:
        path, cell = [outlet], outlet
        while True:
            ups = [u for u in upstream[cell] if acc[u] >= 12]
            if not ups:
                break
            cell = max(ups, key=lambda u: acc[u])
            path.append(cell)
        paths.append([divmod(int(c), z.shape[1]) for c in reversed(path)])
    return paths


def smoothed(i, j):
    """A grid path made less stair-like: each inner vertex moved to the mean
    of itself and its two neighbours."""
    i, j = np.asarray(i, dtype=float), np.asarray(j, dtype=float)
    if len(i) < 3:
        return i, j
    si, sj = i.copy(), j.copy()
    si[1:-1] = (i[:-2] + i[1:-1] + i[2:]) / 3
    sj[1:-1] = (j[:-2] + j[1:-1] + j[2:]) / 3
    return si, sj


def inside(polygon, e, n):
    return PlanPath(polygon).contains_points(np.column_stack([e, n]))


def runs(mask, shortest):
    """(start, stop) of every run of True in mask at least `shortest` long."""
    found, start = [], None
    for k, v in enumerate(list(mask) + [False]):
        if v and start is None:
            start = k
        elif not v and start is not None:
            if k - start >= shortest:
                found.append((start, k))
            start = None
    return found


def pond_shore(site):
    """The shoreline of the flat water surface that lies wholly in the site,
    as a closed ring (metres) at the level halfway up the first bank."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    level = POND_LEVEL + 0.5
    fig = plt.figure()
    cs = plt.contour(np.arange(site.z.shape[1]), np.arange(site.z.shape[0]), site.z, levels=[level])
    rings = [p.vertices for p in cs.collections[0].get_paths()]
    plt.close(fig)
    nrows, ncols = site.z.shape
    closed = [
        r for r in rings
        if np.allclose(r[0], r[-1]) and r[:, 0].min() > 1 and r[:, 1].min() > 1
        and r[:, 0].max() < ncols - 2 and r[:, 1].max() < nrows - 2
    ]
    ring = max(closed, key=lambda r: abs(_area(r)))
    e, n = site.en(ring[:, 1], ring[:, 0])
    return np.column_stack([e, n, np.full(len(e), level)])


def _area(ring):
    x, y = ring[:, 0], ring[:, 1]
    return 0.5 * float(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1)))


def build(path, seed=20240607):
    rng = np.random.default_rng(seed)
    site = Site()
    e_min, e_max, n_min, n_max = site.bounds
    width, height = e_max - e_min, n_max - n_min

    # The site boundary: an irregular polygon inside the grid, one vertex
    # every 40 m or so, each at the ground's altitude.
    corners = np.array([
        (0.06, 0.10), (0.35, 0.04), (0.70, 0.07), (0.95, 0.18), (0.93, 0.55),
        (0.96, 0.90), (0.62, 0.95), (0.30, 0.93), (0.05, 0.80), (0.08, 0.45),
    ])
    ring = np.column_stack([e_min + corners[:, 0] * width, n_min + corners[:, 1] * height])
    outline = []
    for a, b in zip(ring, np.roll(ring, -1, axis=0)):
        steps = max(int(np.hypot(*(b - a)) / 40.0), 1)
        outline += [a + (b - a) * t for t in np.arange(steps) / steps]
    outline = np.array(outline)
    outline = np.column_stack([outline, site.altitude(outline[:, 0], outline[:, 1])])

    # The hole's mark: the water cell farthest from the shore.
    shore = pond_shore(site)
    wi, wj = np.nonzero(site.z <= POND_LEVEL)
    we, wn = site.en(wi, wj)
    wet = inside(shore[:, :2], we, wn)
    if not wet.any():
        raise SystemExit("no water cell inside the pond's shore; choose another site")
    we, wn = we[wet], wn[wet]
    far = np.argmax([np.min(np.hypot(shore[:, 0] - a, shore[:, 1] - b)) for a, b in zip(we, wn)])
    hole = np.array([we[far], wn[far]])

    # Break lines: the largest valley floors and the main ridge, inside the
    # boundary and outside the pond, vertices at grid nodes.
    lines = []
    for sign, count in ((1.0, 3), (-1.0, 1)):
        for channel in main_channels(sign * site.z, site.dx, site.dy, count, minimum=40):
            e, n = site.en(*smoothed(*np.array(channel, dtype=float).T))
            keep = inside(outline[:, :2], e, n) & ~inside(shore[:, :2], e, n)
            for a, b in runs(keep, 6):
                lines.append(np.column_stack([e[a:b], n[a:b], site.altitude(e[a:b], n[a:b])]))

    # Survey points: a jittered pattern over the grid, none in the water.
    ge, gn = np.meshgrid(np.arange(e_min + SPACING / 2, e_max, SPACING), np.arange(n_min + SPACING / 2, n_max, SPACING))
    e = ge.ravel() + rng.uniform(-0.42, 0.42, ge.size) * SPACING
    n = gn.ravel() + rng.uniform(-0.42, 0.42, gn.size) * SPACING
    ok = (e > e_min) & (e < e_max) & (n > n_min) & (n < n_max) & ~inside(shore[:, :2], e, n)
    e, n = e[ok], n[ok]
    survey = np.column_stack([e, n, site.altitude(e, n)])

    doc = ezdxf.new("R2010")
    doc.units = ezdxf.units.M
    doc.header["$PDMODE"] = 0
    for name, colour in (("TOPO_POINTS", 3), ("BREAKLINES", 30), ("OUTLINE", 5), ("HOLES", 6)):
        doc.layers.add(name, color=colour)
    msp = doc.modelspace()
    rounded = lambda p: tuple(round(float(v), 3) for v in p)  # noqa: E731
    for p in survey:
        msp.add_point(rounded(p), dxfattribs={"layer": "TOPO_POINTS"})
    for line in lines:
        msp.add_polyline3d([rounded(p) for p in line], dxfattribs={"layer": "BREAKLINES"})
    msp.add_polyline3d([rounded(p) for p in shore[:-1]], close=True, dxfattribs={"layer": "BREAKLINES"})
    msp.add_polyline3d([rounded(p) for p in outline], close=True, dxfattribs={"layer": "OUTLINE"})
    msp.add_point(rounded((hole[0], hole[1], POND_LEVEL)), dxfattribs={"layer": "HOLES"})
    path = Path(path)
    tmp = path.with_name("." + path.name + ".tmp")
    doc.saveas(tmp)
    tmp.replace(path)
    return len(survey), len(lines), len(outline), len(shore) - 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", default=str(Path(__file__).with_name("survey.dxf")), help="the drawing to write")
    args = parser.parse_args()
    points, lines, outline, shore = build(args.output)
    print(f"{args.output}: {points} survey points, {lines} break lines and a pond shore of {shore} vertices, "
          f"an outline of {outline} vertices, one hole")


if __name__ == "__main__":
    main()
