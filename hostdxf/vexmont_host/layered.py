"""The heavy lines of a raster picture drawn beside the picture, in layers.

A large drawing's model and contours are a few paths of millions of
vertices, and the rasteriser strokes them one after the other, on one core.
Each such path (cut into pieces of a bounded number of vertices) is drawn
alone into a transparent image of the whole picture, and the images are laid
into the picture in the paths' place, in their order: what the picture
shows does not depend on how the pieces were drawn. They are drawn by
forked copies of this process where the system has them, else one after
the other here; both give the same images.
"""

import os

import numpy as np

# A path of more vertices than this is drawn as a layer.
HEAVY = 200_000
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


def _layer_artist(image, zorder):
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
            renderer.draw_image(gc, 0, 0, self.image[::-1])
            gc.restore()

    return Layer()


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
