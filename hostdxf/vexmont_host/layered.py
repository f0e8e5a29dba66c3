"""The heavy lines of a raster picture drawn beside the picture, in layers.

A large drawing's model and contours are a few paths of millions of
vertices, and the rasteriser strokes them one after the other, on one core.
Each such path (cut into pieces of a bounded number of vertices) is drawn
alone into a transparent image of the whole picture, and the images are laid
into the picture in the paths' place, in their order: what the picture
shows does not depend on how the pieces were drawn. They are drawn by
forked copies of this process where the system has them, else one after
the other here; both give the same images.

Where the native module is built, plain line paths (the model's edges,
contours) are stroked by it instead, into a coverage image per path:
about five times faster than matplotlib on one core, and on a few cores;
the forked layers are left for what it cannot draw.
"""

import math
import os

import numpy as np

try:
    from _vexmont_exchange import stroke_coverage
except ImportError:  # the layers are drawn by matplotlib, in forked copies
    stroke_coverage = None

# A path of more vertices than this is drawn as a layer.
HEAVY = 200_000
# A line path of more vertices than this is stroked by the native module.
STROKED = 20_000
# At most this many copies of the process draw at once.
WORKERS = max(1, min(8, os.cpu_count() or 1))


def _pieces(patch, size):
    """The patch's path cut at the start of a line into paths of about
    `size` vertices."""
    from matplotlib.path import Path as MplPath

    path = patch.get_path()
    vertices, codes = path.vertices, path.codes
    starts = np.flatnonzero(codes == MplPath.MOVETO)
    cuts = [0]
    while True:
        k = int(np.searchsorted(starts, cuts[-1] + size))
        if k >= len(starts):
            break
        cuts.append(int(starts[k]))
    cuts.append(len(vertices))
    return [MplPath(vertices[a:b], codes[a:b]) for a, b in zip(cuts, cuts[1:]) if b > a]


def _draw_alone(fig, ax, patch, path):
    """The picture of one path as `patch` would draw it in `ax`: an RGBA
    array of the whole figure, transparent elsewhere."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.patches import PathPatch

    alone = Figure(figsize=fig.get_size_inches(), dpi=fig.dpi)
    canvas = FigureCanvasAgg(alone)
    alone.patch.set_alpha(0.0)
    box = alone.add_axes(ax.get_position().bounds)
    box.set_axis_off()
    box.patch.set_alpha(0.0)
    box.set_xlim(ax.get_xlim())
    box.set_ylim(ax.get_ylim())
    box.add_artist(PathPatch(path, facecolor="none", edgecolor=patch.get_edgecolor(),
                             linewidth=patch.get_linewidth(), capstyle=patch.get_capstyle(),
                             joinstyle=patch.get_joinstyle()))
    canvas.draw()
    return np.asarray(canvas.buffer_rgba()).copy()


def _start(job):
    """A forked copy that runs the job and writes its pixels into a pipe."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:  # the copy: draw, hand the pixels over, and go
        status = 1
        try:
            os.close(read)
            data = memoryview(np.ascontiguousarray(job(), dtype=np.uint8)).cast("B")
            while len(data):
                data = data[os.write(write, data):]
            status = 0
        finally:
            os._exit(status)
    os.close(write)
    return pid, read


def _collect(pid, read, shape):
    chunks, got = [], 0
    while True:
        chunk = os.read(read, 1 << 22)
        if not chunk:
            break
        chunks.append(chunk)
        got += len(chunk)
    os.close(read)
    _, status = os.waitpid(pid, 0)
    if status != 0 or got != int(np.prod(shape)):
        return None
    return np.frombuffer(b"".join(chunks), dtype=np.uint8).reshape(shape)


def _forked(jobs, shape):
    """Runs the jobs (each returning an array of `shape`, uint8) in forked
    copies, at most WORKERS at once, the next started as one is collected;
    None for a job that failed there."""
    results = [None] * len(jobs)
    running = {}
    following = 0
    for k in range(len(jobs)):
        while following < len(jobs) and len(running) < WORKERS:
            try:
                running[following] = _start(jobs[following])
            except OSError:  # no process to be had: the rest are drawn here
                following = len(jobs)
                break
            following += 1
        if k in running:
            results[k] = _collect(*running.pop(k), shape)
    return results


def _layer_artist(image, zorder, origin=(0, 0)):
    """An artist that lays `image` (rows from the top down) with its lower
    left corner at `origin`, in pixels of the figure."""
    from matplotlib.artist import Artist

    class Layer(Artist):
        def __init__(self):
            super().__init__()
            self.image = image
            self.set_zorder(zorder)

        def draw(self, renderer):
            if not self.get_visible():
                return
            gc = renderer.new_gc()
            gc.set_clip_rectangle(self.axes.bbox)
            # The buffer runs from the top row down; the renderer takes rows from the bottom up.
            renderer.draw_image(gc, origin[0], origin[1], self.image[::-1])
            gc.restore()

    return Layer()


def _strokable(patch, ax):
    """Whether the native strokes draw the patch as matplotlib would: an
    unfilled, solid, unhatched line path of moves and straight segments,
    in the axes' linear coordinates, clipped by the axes only."""
    from matplotlib.path import Path as MplPath

    path = patch.get_path()
    codes = path.codes
    if codes is not None and not np.all((codes == MplPath.MOVETO) | (codes == MplPath.LINETO)):
        return False
    clip = patch.get_clip_path()
    face = patch.get_facecolor()
    return (patch.get_fill() is False or face[3] == 0) and not patch.get_hatch() \
        and patch.get_linestyle() in ("-", "solid") and patch.get_linewidth() > 0 \
        and patch.get_transform().is_affine and patch.get_path_effects() == [] \
        and (clip is None or getattr(clip, "_patch", None) is ax.patch)


def stroke_heavy_paths(fig, ax, least=None):
    """Replaces the line paths of `ax` of more than `least` (STROKED)
    vertices by images of their strokes drawn by the native module, laid in
    their place. Call it when the axes' limits are final, before the picture
    is written to a raster format. Returns how many paths were replaced:
    none where the module is missing."""
    from matplotlib.patches import PathPatch
    from matplotlib.path import Path as MplPath

    if stroke_coverage is None:
        return 0
    least = STROKED if least is None else least
    heavy = [p for p in ax.get_children() if isinstance(p, PathPatch) and p.get_visible()
             and len(p.get_path().vertices) > least and _strokable(p, ax)]
    if not heavy:
        return 0
    width, height = fig.canvas.get_width_height()
    box = ax.bbox
    x0, x1 = max(0, math.floor(box.x0)), min(width, math.ceil(box.x1))
    top, bottom = max(0, math.floor(height - box.y1)), min(height, math.ceil(height - box.y0))
    if x1 <= x0 or bottom <= top:
        return 0
    for patch in heavy:
        path = patch.get_path()
        vertices = np.ascontiguousarray(path.vertices, dtype=np.float64)
        if path.codes is None:
            starts = np.array([0, len(vertices)], dtype=np.int64)
        else:
            starts = np.append(np.flatnonzero(path.codes == MplPath.MOVETO), len(vertices)).astype(np.int64)
            if starts[0] != 0:
                starts = np.insert(starts, 0, 0)
        m = patch.get_transform().get_matrix()
        # Figure pixels run up from the bottom, the image's rows down from its top.
        affine = [m[0, 0], m[0, 1], m[0, 2] - x0, -m[1, 0], -m[1, 1], height - m[1, 2] - top]
        cover = stroke_coverage(vertices, starts, affine, patch.get_linewidth() * fig.dpi / 72.0,
                                bottom - top, x1 - x0)
        r, g, b, a = patch.get_edgecolor()
        image = np.empty(cover.shape + (4,), dtype=np.uint8)
        image[:, :, :3] = np.round(np.array([r, g, b]) * 255).astype(np.uint8)
        image[:, :, 3] = np.round(cover * (a * 255.0)).astype(np.uint8)
        ax.add_artist(_layer_artist(image, patch.get_zorder(), origin=(x0, height - bottom)))
        patch.remove()
    return len(heavy)


def lay_heavy_paths(fig, ax, parallel=True):
    """Replaces the heavy paths of `ax` (its patches of more than HEAVY
    vertices) by layers drawn beside the picture. Call it when the axes'
    limits are final, before the picture is written to a raster format.
    Returns how many layers were made."""
    from matplotlib.patches import PathPatch

    heavy = [p for p in ax.get_children() if isinstance(p, PathPatch) and p.get_visible()
             and len(p.get_path().vertices) > HEAVY]
    if not heavy:
        return 0
    total = sum(len(p.get_path().vertices) for p in heavy)
    size = max(HEAVY, -(-total // WORKERS))
    jobs, owners = [], []
    for patch in heavy:
        for path in _pieces(patch, size):
            jobs.append(lambda patch=patch, path=path: _draw_alone(fig, ax, patch, path))
            owners.append(patch)
    width, height = fig.canvas.get_width_height()
    shape = (height, width, 4)
    images = _forked(jobs, shape) if parallel and hasattr(os, "fork") and (os.cpu_count() or 1) > 1 else [None] * len(jobs)
    for k, job in enumerate(jobs):
        if images[k] is None:
            images[k] = job()
    for patch, image in zip(owners, images):
        ax.add_artist(_layer_artist(image, patch.get_zorder()))
    for patch in heavy:
        patch.remove()
    return len(jobs)
