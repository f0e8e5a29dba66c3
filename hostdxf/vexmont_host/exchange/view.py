"""A 3D view of a model in one HTML file: the faces shaded and coloured by
altitude, the contour and break lines over them, orbit, pan and zoom,
vertical exaggeration and the altitude under the cursor. The page carries
three.js and the model, so it opens in any browser with no network."""

import base64
import json
import os
import tempfile
from pathlib import Path

import numpy as np

from .. import HostError

TEMPLATE = Path(__file__).resolve().parent.parent / "viewer" / "view.html"


class ViewError(HostError):
    """The view cannot be written; nothing was written."""


def three_folder():
    """Where three.js's two modules are: a folder named by VEXMONT_THREE_DIR,
    the host's installation, or the source tree's node_modules."""
    here = Path(__file__).resolve().parent.parent
    candidates = []
    if os.environ.get("VEXMONT_THREE_DIR"):
        candidates.append(Path(os.environ["VEXMONT_THREE_DIR"]))
    candidates += [here / "viewer", here.parent / "viewer" / "node_modules" / "three" / "build"]
    for folder in candidates:
        if (folder / "three.core.js").is_file() and (folder / "three.module.js").is_file():
            return folder
    raise ViewError("three.js is not installed beside the host (run scripts/deps.sh, which installs it from npm)")


def _b64(array):
    return base64.b64encode(np.ascontiguousarray(array).tobytes()).decode("ascii")


def _segments(lines, origin):
    parts = []
    for line in lines:
        p = np.asarray(line, dtype=np.float64).reshape(-1, 3)
        if len(p) >= 2 and np.isfinite(p).all():
            parts.append(np.stack([p[:-1], p[1:]], axis=1).reshape(-1, 3))
    seg = np.concatenate(parts) if parts else np.zeros((0, 3))
    return _b64((seg - origin).astype("<f4")), len(seg) // 2


def model_json(corners, contours=(), breaks=(), title="Terrain model"):
    """The model as the page reads it: positions about an origin (single
    precision keeps millimetres then), shared vertices, line segments."""
    corners = np.asarray(corners, dtype=np.float64).reshape(-1, 3, 3)
    if len(corners) == 0:
        raise ViewError("the model has no faces")
    if not np.isfinite(corners).all():
        raise ViewError("a face has a corner whose coordinates are not numbers")
    flat = corners.reshape(-1, 3)
    unique, inverse = np.unique(flat, axis=0, return_inverse=True)
    lo, hi = unique.min(axis=0), unique.max(axis=0)
    origin = np.array([(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, lo[2]])
    lines, n_lines = _segments(contours, origin)
    breaks, n_breaks = _segments(breaks, origin)
    return {
        "title": title,
        "origin": origin.tolist(),
        "zmin": float(lo[2]),
        "zmax": float(hi[2]),
        "positions": _b64((unique - origin).astype("<f4")),
        "indices": _b64(inverse.reshape(-1).astype("<u4")),
        "lines": lines,
        "breaks": breaks,
    }, (len(corners), n_lines, n_breaks)


def write_view(path, corners, contours=(), breaks=(), title="Terrain model"):
    """Writes the page; the file is complete before it replaces an older one.
    Returns (triangles, contour segments, break line segments)."""
    path = Path(path)
    folder = three_folder()
    model, counts = model_json(corners, contours, breaks, title)
    page = TEMPLATE.read_text(encoding="utf-8")
    core = base64.b64encode((folder / "three.core.js").read_bytes()).decode("ascii")
    module = base64.b64encode((folder / "three.module.js").read_bytes()).decode("ascii")
    # JSON inside a script element: "</" would end the element.
    data = json.dumps(model).replace("</", "<\\/")
    title_html = title.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    page = (page.replace("@TITLE@", title_html).replace("@THREE_CORE@", core)
            .replace("@THREE_MODULE@", module).replace("@MODEL@", data))
    target_dir = path.parent if str(path.parent) else Path(".")
    try:
        fd, tmp = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=target_dir)
    except OSError as e:
        raise ViewError(f"cannot write in {target_dir}: {e.strerror}; nothing was written") from None
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write(page)
            out.flush()
            os.fsync(out.fileno())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException as e:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        if isinstance(e, OSError):
            raise ViewError(f"cannot write {path}: {e.strerror or e}; nothing was written") from None
        raise
    return counts
