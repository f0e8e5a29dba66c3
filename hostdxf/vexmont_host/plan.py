"""What turns a picture of the drawing into a plan a surveyor can read:
coordinates on the frame with a grid, a scale bar, a north arrow, a title;
altitude labels on index contours; faces filled by altitude or hill
shading under the lines."""

import math

import numpy as np

# Above every entity: the drawing back end stacks entities one z-order each.
TOP = 10_000_000

_UNITS = {0: "m", 1: "in", 2: "ft", 4: "mm", 5: "cm", 6: "m", 7: "km", 21: "ft (US)"}


def _ink(background):
    """Black on a light background, white on a dark one."""
    r, g, b = (int(background[i : i + 2], 16) for i in (1, 3, 5))
    return "#202020" if (0.3 * r + 0.59 * g + 0.11 * b) > 128 else "#e8e8e8"


def _plain(value, _pos=None):
    text = f"{value:,.3f}".rstrip("0").rstrip(".")
    return text.replace(",", "\u2009")


def bar_length(limit):
    """The longest round length (1, 2 or 5 times a power of ten) not longer than `limit`."""
    if not limit > 0 or not math.isfinite(limit):
        return 1.0
    power = 10.0 ** math.floor(math.log10(limit))
    for step in (5.0, 2.0, 1.0):
        if step * power <= limit * (1 + 1e-12):
            return step * power
    return power


# The furniture beside the plan, in inches: the scale bar's block, the
# north arrow's, the gaps between them, and the least height of the
# altitude colour bar.
SCALE_HEIGHT = 0.5
NORTH_HEIGHT = 0.85
GAP = 0.15
BAR_LEAST = 1.2
BAR_MOST = 0.35  # of the figure's height


def furnish(ax, fig, title, *, background, extent, units=None, column=None, legend=None, colour_bar=None):
    """Coordinates and a grid on the frame, a title, and beside the frame, in
    the column (left, right) of the figure (fractions of its width) under
    the legend, the altitude colour bar, a north arrow and a scale bar:
    none of them covers the plan. The figure grows taller where the column
    is too short for them."""
    from matplotlib.patches import FancyArrow, Rectangle
    from matplotlib.ticker import FuncFormatter, MaxNLocator

    ink = _ink(background)
    ax.xaxis.set_visible(True)
    ax.yaxis.set_visible(True)
    for spine in ax.spines.values():
        spine.set_visible(True)
    ax.set_aspect("equal", adjustable="datalim")
    frame = ax.get_position()
    left, right = column if column is not None else (frame.x1 + 0.01, 0.99)
    width_in, height_in = fig.get_size_inches()
    renderer = fig.canvas.get_renderer()
    # The legend keeps its size in inches: what the column lacks is added
    # to the figure's height, the frame and the legend keeping their places
    # as fractions of it.
    legend_in = legend.get_window_extent(renderer).height / fig.dpi if legend is not None else 0.0
    top_share = 1.0 - (legend.get_bbox_to_anchor().y1 / fig.bbox.height if legend is not None else frame.y1)
    need = SCALE_HEIGHT + NORTH_HEIGHT + 2 * GAP + (BAR_LEAST + GAP if colour_bar is not None else 0.0)
    room = (1.0 - top_share - frame.y0) * height_in - legend_in
    if room < need:
        height_in = (need + legend_in) / (1.0 - top_share - frame.y0)
        fig.set_size_inches(width_in, height_in, forward=False)
    ax.apply_aspect()
    for axis in (ax.xaxis, ax.yaxis):
        axis.set_major_locator(MaxNLocator(nbins=6, steps=[1, 2, 2.5, 5, 10]))
        axis.set_major_formatter(FuncFormatter(_plain))
    ax.tick_params(colors=ink, labelsize=7, direction="in", top=True, right=True)
    for label in ax.get_yticklabels():
        label.set_rotation(90)
        label.set_verticalalignment("center")
    for spine in ax.spines.values():
        spine.set_color(ink)
        spine.set_linewidth(0.8)
    ax.grid(True, color=ink, alpha=0.18, linewidth=0.5)
    ax.set_axisbelow(False)
    fig.text(frame.x0, frame.y1 + 0.025, title, color=ink, fontsize=13, fontweight="bold", ha="left", va="bottom")

    x0, x1 = ax.get_xlim()
    y0, y1 = ax.get_ylim()
    unit = units or "m"
    inch = 1.0 / height_in  # an inch as a fraction of the figure's height
    # The scale bar, at the plan's scale: its box maps drawing units as the frame does.
    per_fraction = (x1 - x0) / frame.width  # drawing units in a fraction of the figure's width
    span = (right - left) * per_fraction
    length = bar_length(min(0.8 * span, (x1 - x0) / 4))
    bar = fig.add_axes((left, frame.y0, right - left, SCALE_HEIGHT * inch))
    bar.set_axis_off()
    bar.set_xlim(0, span)
    bar.set_ylim(0, 1)
    start = 0.05 * span
    for k in range(4):
        bar.add_patch(Rectangle((start + k * length / 4, 0.12), length / 4, 0.22,
                                facecolor=ink if k % 2 == 0 else background, edgecolor=ink, linewidth=0.6))
    bar.text(start, 0.45, "0", color=ink, fontsize=7, ha="center", va="bottom")
    bar.text(start + length, 0.45, f"{_plain(length)} {unit}", color=ink, fontsize=7, ha="center", va="bottom")
    # North is up: the drawing's Y axis, as the world coordinate system has it.
    north_bottom = frame.y0 + (SCALE_HEIGHT + GAP) * inch
    north = fig.add_axes((left, north_bottom, right - left, NORTH_HEIGHT * inch))
    north.set_axis_off()
    box_ratio = (right - left) * width_in / NORTH_HEIGHT  # the box's width over its height
    north.set_xlim(0, box_ratio)
    north.set_ylim(0, 1)
    nx = start / span * box_ratio + 0.12
    north.add_patch(FancyArrow(nx, 0.02, 0, 0.7, width=0.07, head_width=0.2, head_length=0.25,
                               length_includes_head=True, color=ink))
    north.text(nx, 0.74, "N", color=ink, fontsize=11, fontweight="bold", ha="center", va="bottom")
    if colour_bar is not None:
        bottom = north_bottom + (NORTH_HEIGHT + GAP) * inch
        legend_bottom = 1.0 - top_share - legend_in * inch
        top = min(legend_bottom - GAP * inch, bottom + BAR_MOST)
        colour_bar.set_position((left + 0.02, bottom, 0.015, max(top - bottom, BAR_LEAST * inch * 0.5)))
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    return bar, north


def _faces(drawing, shown):
    from .bulk import face_triangles

    layers = [layer.name for layer in drawing.layers() if shown(layer.name)]
    return face_triangles(drawing, layers).reshape(-1, 3, 3)


def shade_faces(ax, fig, drawing, shown, mode, background, legend_box):
    """Fills the faces by altitude ("altitude") or by altitude with hill
    shading ("hill"), under everything else, with an altitude colour bar."""
    import matplotlib.pyplot as plt
    from matplotlib.collections import PolyCollection
    from matplotlib.colors import Normalize

    tri = _faces(drawing, shown)
    if len(tri) == 0:
        return
    z = tri[:, :, 2].mean(axis=1)
    norm = Normalize(float(tri[:, :, 2].min()), float(tri[:, :, 2].max()) or 1.0)
    cmap = plt.get_cmap("terrain")
    colours = cmap(norm(z))
    if mode == "hill":
        u = tri[:, 1] - tri[:, 0]
        v = tri[:, 2] - tri[:, 0]
        n = np.cross(u, v)
        n[n[:, 2] < 0] *= -1
        length = np.linalg.norm(n, axis=1)
        length[length == 0] = 1.0
        n /= length[:, None]
        # Light from the north-west, 45 degrees up, as maps are lit.
        light = np.array([-1.0, 1.0, math.sqrt(2.0)]) / 2.0
        lit = np.clip(n @ light, 0.0, 1.0)
        colours[:, :3] *= (0.35 + 0.65 * lit)[:, None]
    ax.add_collection(PolyCollection(tri[:, :, :2], facecolors=colours, edgecolors="none", zorder=-10))
    cax = fig.add_axes(legend_box)
    bar = fig.colorbar(plt.cm.ScalarMappable(norm=norm, cmap=cmap), cax=cax)
    ink = _ink(background)
    bar.set_label("altitude", color=ink, fontsize=8)
    bar.ax.tick_params(colors=ink, labelsize=7)
    bar.outline.set_edgecolor(ink)
    return cax


# At most this many contour labels in a picture: the longest lines get them.
MAX_LABELS = 300


def contour_labels(ax, drawing, shown, labels, *, background, decimals=None, most=MAX_LABELS):
    """Writes the altitude on each index contour (a line of the given layers
    at a multiple of its interval), halfway along the line, upright; on the
    `most` longest ones when there are more, and none crowding another."""
    ink = _ink(background)
    wanted = {}
    for layer, interval in labels:
        if interval > 0:
            wanted.setdefault(layer.casefold(), []).append(interval)
    if not wanted:
        return 0
    placed = []
    for line in drawing.polylines([layer for layer, _ in labels]):
        key = line.layer.casefold()
        if key not in wanted or not shown(line.layer) or len(line.points) < 2:
            continue
        level = float(line.points[0][2])
        if np.ptp(line.points[:, 2]) > 1e-9:
            continue  # not a contour line
        if not any(abs(level / i - round(level / i)) < 1e-6 for i in wanted[key]):
            continue
        p = line.points[:, :2]
        seg = np.diff(p, axis=0)
        lengths = np.hypot(seg[:, 0], seg[:, 1])
        total = lengths.sum()
        if total <= 0:
            continue
        # Halfway along the line, away from the model's edge where lines end.
        run = np.cumsum(lengths)
        k = int(np.searchsorted(run, total / 2))
        k = min(k, len(lengths) - 1)
        if lengths[k] <= 0:
            k = int(np.argmax(lengths))
        t = (total / 2 - (run[k] - lengths[k])) / lengths[k]
        mx, my = p[k] + min(max(t, 0.0), 1.0) * seg[k]
        angle = math.degrees(math.atan2(seg[k, 1], seg[k, 0]))
        if angle > 90:
            angle -= 180
        elif angle < -90:
            angle += 180
        step = min(wanted[key])
        places = decimals if decimals is not None else max(0, -int(math.floor(math.log10(step)))) if step < 1 else 0
        placed.append((-total, len(placed), mx, my, angle, f"{level:.{places}f}"))
    placed.sort()
    # The longest lines first, and none nearer another label than a
    # fortieth of the plan: labels on a crowded slope would hide each other.
    spread = max((np.ptp([c[2] for c in placed]), np.ptp([c[3] for c in placed])), default=0.0) if placed else 0.0
    gap = spread / 40.0
    taken = {}
    count = 0
    for _, _, mx, my, angle, text in placed:
        if count >= most:
            break
        if gap > 0:
            cell = (int(mx // gap), int(my // gap))
            near = [q for i in (-1, 0, 1) for j in (-1, 0, 1) for q in taken.get((cell[0] + i, cell[1] + j), ())]
            if any(math.hypot(mx - qx, my - qy) < gap for qx, qy in near):
                continue
            taken.setdefault(cell, []).append((mx, my))
        ax.text(mx, my, text, rotation=angle, rotation_mode="anchor", ha="center", va="center",
                fontsize=6, color=ink, zorder=TOP - 1,
                bbox={"boxstyle": "square,pad=0.1", "facecolor": background, "edgecolor": "none", "alpha": 0.85})
        count += 1
    return count
