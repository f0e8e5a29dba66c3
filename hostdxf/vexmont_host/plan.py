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


def nice_length(span):
    """A round length (1, 2 or 5 times a power of ten) near a fifth of `span`."""
    if not span > 0:
        return 1.0
    target = span / 5.0
    power = 10.0 ** math.floor(math.log10(target))
    for step in (1.0, 2.0, 5.0, 10.0):
        if step * power >= target * 0.75:
            return step * power
    return 10.0 * power


def _plain(value, _pos=None):
    text = f"{value:,.3f}".rstrip("0").rstrip(".")
    return text.replace(",", "\u2009")


def furnish(ax, fig, title, *, background, extent, units=None):
    """Coordinates and a grid on the frame, a scale bar, a north arrow and the title."""
    from matplotlib.patches import FancyArrow, Rectangle
    from matplotlib.ticker import FuncFormatter, MaxNLocator

    ink = _ink(background)
    ax.xaxis.set_visible(True)
    ax.yaxis.set_visible(True)
    for spine in ax.spines.values():
        spine.set_visible(True)
    ax.set_aspect("equal", adjustable="datalim")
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
    fig.text(0.09, 0.955, title, color=ink, fontsize=13, fontweight="bold", ha="left", va="bottom")

    x0, x1 = ax.get_xlim()
    y0, y1 = ax.get_ylim()
    w, h = x1 - x0, y1 - y0
    unit = units or "m"
    length = nice_length(w)
    bx, by = x0 + 0.04 * w, y0 + 0.05 * h
    bar_h = 0.012 * h
    ax.add_patch(Rectangle((bx - 0.02 * w, by - 0.8 * bar_h), length + 0.06 * w, 5.2 * bar_h, facecolor=background,
                           edgecolor="none", alpha=0.85, zorder=TOP - 1))
    for k in range(4):
        ax.add_patch(Rectangle((bx + k * length / 4, by), length / 4, bar_h, facecolor=ink if k % 2 == 0 else background,
                               edgecolor=ink, linewidth=0.6, zorder=TOP))
    ax.text(bx, by + 1.8 * bar_h, "0", color=ink, fontsize=7, ha="center", va="bottom", zorder=TOP)
    ax.text(bx + length, by + 1.8 * bar_h, f"{_plain(length)} {unit}", color=ink, fontsize=7, ha="center",
            va="bottom", zorder=TOP)
    # North is up: the drawing's Y axis, as the world coordinate system has it.
    nx, ny = x1 - 0.06 * w, y1 - 0.16 * h
    ax.add_patch(FancyArrow(nx, ny, 0, 0.09 * h, width=0.012 * w, head_width=0.035 * w, head_length=0.04 * h,
                            length_includes_head=True, color=ink, zorder=TOP))
    ax.text(nx, ny + 0.1 * h, "N", color=ink, fontsize=11, fontweight="bold", ha="center", va="bottom", zorder=TOP)
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)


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
