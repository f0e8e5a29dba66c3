"""What the volume and cut-and-fill conversations share: the model's faces
as the engine reads them, drawing the zones and the crossing lines as the
settings ask, the units of the figures and the small report written beside
the drawing."""

import os
import tempfile
from contextlib import contextmanager
from pathlib import Path

import numpy as np

from ..existing import check_room, make_room
from .. import HostError, progress
from ..bulk import save_drawing

# $INSUNITS of the drawing -> the name of its length unit.
_UNITS = {1: "in", 2: "ft", 4: "mm", 5: "cm", 6: "m", 7: "km"}


def length_unit(drawing):
    try:
        code = int(drawing.doc.header.get("$INSUNITS", 0))
    except (TypeError, ValueError):
        code = 0
    return _UNITS.get(code, "units")


def unit_names(drawing):
    u = length_unit(drawing)
    if u == "units":
        return u, "sq. units", "cu. units"
    return u, u + "²", u + "³"


def model_triangles(drawing, layer, what):
    """The triangles (n, 3, 3) of the 3D faces of a layer."""
    layer = (layer or "").strip()
    if not layer:
        raise HostError(f"no layer is named for {what} (run the dialog, or name it on the command line)")
    faces = drawing.faces([layer])
    triangles = [t for f in faces for t in f.triangles()]
    if not triangles:
        raise HostError(f"layer {layer} holds no 3D face for {what}: build the model first (vexmont triangulate)")
    return np.asarray(triangles, dtype=np.float64).reshape(-1, 3, 3), len(faces)


def flat(array):
    return np.ascontiguousarray(np.asarray(array, dtype=np.float64).reshape(-1))


def draw_class(drawing, session, code, layer, colour, group=None):
    """Asks step `code` for the triangles of one class and draws them as 3D
    faces of `colour`; returns how many."""
    count = session.lance(code)
    if count <= 0:
        return 0
    tris = np.asarray(session.engine.AXPoints, dtype=np.float64).reshape(-1, 3, 3)
    # A zone's colour tells its class: it stays on each face.
    made = [drawing.add_face(t, layer, colour, own_colour=True) for t in tris]
    if group is not None and made:
        g = drawing.doc.groups.new()
        g.extend(made)
    return len(made)


def draw_lines(drawing, session, code, layer, three_d):
    """Draws every polyline that step `code` hands out: a 3D polyline, or a
    flat one (at the altitude its points share, else at 0). Returns how many."""
    drawn = 0
    while session.lance(code) == 1:
        pts = np.asarray(session.engine.AXPoints, dtype=np.float64).reshape(-1, 3)
        if len(pts) < 2:
            continue
        closed = len(pts) > 3 and np.allclose(pts[0], pts[-1], atol=1e-6)
        if closed:
            pts = pts[:-1]
        if three_d:
            drawing.add_polyline(pts, layer, 0, closed=closed, kind="3d")
        else:
            flat_pts = pts.copy()
            if np.any(np.abs(flat_pts[:, 2] - flat_pts[0, 2]) > 1e-9):
                flat_pts[:, 2] = 0.0
            drawing.add_polyline(flat_pts, layer, 0, closed=closed, kind="lw")
        drawn += 1
    return drawn


@contextmanager
def released(session, code):
    """The run's working state released by step `code` however the run
    ends; the step's own failure is reported only when nothing failed
    before."""
    try:
        yield
    except BaseException:
        try:
            session.lance(code)
        except HostError:
            pass
        raise
    session.lance(code)


def result_layers_free(drawing, section, keep=()):
    """The check of draw_result on the layers the section names, before the
    engine computes: the lines' layer is looked at whether or not the run
    will find lines."""
    if section.flag("crelig"):
        check_room(drawing, [section.text("calquelig")], "the volume lines", empties=section.flag("effcalqlig"),
                   keep=keep)
    if section.flag("crecol"):
        check_room(drawing, [section.text("calquecol")], "the volume zones", empties=section.flag("effcalqcol"),
                   keep=keep)


def draw_result(drawing, session, section, line_step, lines_found, class_steps, keep=()):
    """What a volume run draws as its section asks: the lines that step
    `line_step` hands out (crelig, on calquelig, emptied first with
    effcalqlig, flat with lig2d), and the zones of `class_steps` as faces in
    the colours ncoul0, ncoul1, ... (crecol, on calquecol, emptied first
    with effcalqcol, grouped with groupe). Returns (lines drawn, faces drawn
    for each class)."""
    lines, faces = 0, [0] * len(class_steps)
    # Both layers are looked at before either is drawn on: they may be one.
    if section.flag("crelig") and lines_found > 0:
        make_room(drawing, [section.text("calquelig")], "the volume lines", empties=section.flag("effcalqlig"),
                  keep=keep)
    if section.flag("crecol"):
        make_room(drawing, [section.text("calquecol")], "the volume zones", empties=section.flag("effcalqcol"),
                  keep=keep)
    with progress.bulk_stage("drawing the result"):
        if section.flag("crelig") and lines_found > 0:
            layer = section.text("calquelig").strip()
            lines = draw_lines(drawing, session, line_step, layer, three_d=not section.flag("lig2d"))
        if section.flag("crecol"):
            layer = section.text("calquecol").strip()
            group = True if section.flag("groupe") else None
            faces = [draw_class(drawing, session, code, layer, colour_index(section, f"ncoul{k}"), group)
                     for k, code in enumerate(class_steps)]
    return lines, faces


def save_with_report(drawing, target, result, suffix, text):
    """Saves the drawing, then the report beside it (NAME + suffix)."""
    result.saved, result.backup = save_drawing(drawing, target)
    result.report = write_report(report_path(result.saved, suffix), text(result))
    return result


def print_figures(rows):
    for line in figure_lines(rows):
        print(line)


def colour_index(section, name):
    """A colour index of the section as the drawing takes it (0 to 256)."""
    value = section.integer(name, 1)
    if not 0 <= value <= 256:
        return 0  # out of the palette: the layer's colour
    return value


def report_path(target, suffix):
    target = Path(target)
    return target.with_name(target.stem + suffix)


def write_report(path, text):
    """Writes the report next to the drawing, complete before it replaces an
    older one."""
    path = Path(path)
    try:
        fd, tmp = tempfile.mkstemp(prefix=f".{path.name}.", dir=path.parent)
    except OSError as e:
        raise HostError(f"cannot write the report in {path.parent}: {e.strerror}") from None
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\r\n") as out:
            out.write(text)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise
    return path


def figure_lines(rows, width=34):
    """Aligned "label  value unit" lines."""
    return [f"  {label.ljust(width)} {value:16.3f} {unit}" for label, value, unit in rows]
