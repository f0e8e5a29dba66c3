"""A picture of a drawing's model space in plan, for users without a CAD
program: ezdxf's drawing add-on on matplotlib, written to PNG (or any format
matplotlib knows from the file's extension).

A few things differ from a plain plot, so that a model and its contours can
be read: 3D faces are drawn first and their edges faintly, and a polyline
whose width would vanish at the picture's scale is drawn as a bold line
instead. A legend names the layers shown. Faces painted in a colour of
their own (the classes of "vexmont colour", 2D solids included) are filled,
and the classes that the display commands keep in the drawing are listed
in the legend with their bounds."""

import logging
import os

import numpy as np
import tempfile
from pathlib import Path

from .drawing import Drawing, DrawingError, _layer_of, _layer_test, writable

BACKGROUNDS = {"light": "#ffffff", "dark": "#212830"}
FACE_FADE = 0.8  # how far face edges are blended into the background
PLAN = 0.8  # share of the picture's width for the plan; the legend takes the rest
LEGEND_POINTS = 9  # the legend's font size
# Formats written pixel by pixel, where heavy lines are drawn as layers.
RASTER = {"png", "jpg", "jpeg", "tif", "tiff", "webp", "raw", "rgba"}


def _on_shown_layer(entity, shown):
    layer = _layer_of(entity)
    return layer is not None and shown(layer)


def _blend(colour, background, amount):
    a = [int(colour[i : i + 2], 16) for i in (1, 3, 5)]
    b = [int(background[i : i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * amount):02x}" for x, y in zip(a, b))


def _widest(entity):
    """The largest width of a polyline's segments, in drawing units."""
    if entity.dxftype() == "LWPOLYLINE":
        widths = [entity.dxf.const_width]
        widths += [w for _, _, s, e, _ in entity.get_points("xyseb") for w in (s, e)]
    else:
        widths = [entity.dxf.default_start_width, entity.dxf.default_end_width]
        widths += [w for v in entity.vertices for w in (v.dxf.start_width, v.dxf.end_width)]
    return max(widths)


def _frontend_class():
    from ezdxf.addons.drawing import Frontend
    from ezdxf.path import make_path

    class PictureFrontend(Frontend):
        def __init__(self, ctx, out, background, pixel):
            super().__init__(ctx, out)
            self.background = background
            self.pixel = pixel
            self.legend = {}  # layer -> (colour, kind), in drawing order

        def override_properties(self, entity, properties):
            if entity.dxftype() == "3DFACE":
                properties.color = _blend(properties.color[:7], self.background, FACE_FADE)
                properties.lineweight = 0.13
            kind = "faces" if entity.dxftype() == "3DFACE" else "points" if entity.dxftype() == "POINT" else "lines"
            # What a block draws on layer 0 is on its reference's layer.
            self.legend.setdefault(properties.layer or entity.dxf.layer, (properties.color[:7], kind))

        def draw_polyline_entity(self, entity, properties):
            if entity.dxftype() in ("LWPOLYLINE", "POLYLINE") and entity.has_width and _widest(entity) < 2 * self.pixel:
                properties.lineweight = max(properties.lineweight, 0.5)
                self._designer.draw_path(make_path(entity), properties)
                return
            super().draw_polyline_entity(entity, properties)

    return PictureFrontend


def _painted(entity):
    """A face filled in its own colour: a coloured 3D face or a 2D solid."""
    kind = entity.dxftype()
    if kind == "SOLID":
        return True
    return kind == "3DFACE" and entity.dxf.get("color", 256) not in (0, 256)


def _fill_painted(ax, entities, drawing):
    """The painted faces as one filled collection, under everything else."""
    from ezdxf.colors import aci2rgb
    from matplotlib.collections import PolyCollection

    polygons, colours = [], []
    for e in entities:
        if e.dxftype() == "SOLID":
            v = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx3, e.dxf.vtx2]  # a solid's corners go in a Z
        else:
            v = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3]
        index = e.dxf.get("color", 256)
        if index in (0, 256):
            layer = drawing.doc.layers.get(e.dxf.layer) if e.dxf.layer in drawing.doc.layers else None
            index = abs(layer.color) if layer is not None else 7
        polygons.append([(p[0], p[1]) for p in v])
        colours.append(tuple(c / 255 for c in aci2rgb(index)))
    if polygons:
        ax.add_collection(PolyCollection(polygons, facecolors=colours, edgecolors=colours, linewidths=0.2, zorder=0))


def _load_plotting():
    try:
        import matplotlib

        matplotlib.use("Agg")
        import ezdxf.addons.drawing.matplotlib  # noqa: F401
        import matplotlib.pyplot  # noqa: F401
    except Exception:  # the imports that follow say what is wrong
        pass


def render(path, output, *, dpi=150, width=12.0, background="light", layers=None, plan=True, title=None,
           shade=None, labels=None, orders=None, legend=None):
    """Draws the drawing into `output`; `width` is the picture's width in
    inches (its height follows the drawing), `layers` limits what is shown.

    With `plan` the picture is a plan: coordinates on the frame and a grid,
    a scale bar, a north arrow and a title. `shade` ("altitude" or "hill")
    fills the model's faces under the lines; `labels` is a list of (layer,
    interval): contour lines of those layers at a multiple of the interval
    get their altitude written along them.

    The legend says what each layer holds rather than its name: `orders`
    (layer, interval) are the orders of the contour model, coarsest first
    ("Index contours every 10 m"); `legend` maps a layer's name (folded) to
    its text, or (layer, colour index) to the text of a zone; other contour
    layers are named by their levels, classes by their bounds."""
    import threading

    from . import progress
    from .bulk import draw_kept, kept_extent, read_drawing

    # matplotlib and the drawing add-on take a good part of a second to
    # import; the reading of a large drawing is mostly native work that
    # leaves the interpreter free, so they are imported meanwhile.
    loading = threading.Thread(target=_load_plotting, name="vexmont-render-imports", daemon=True)
    loading.start()
    try:
        drawing = read_drawing(path, bulk=True, lines=True)
    finally:
        loading.join()
    import matplotlib

    matplotlib.use("Agg")
    # Texts (section figures, point labels) name the CAD program's own
    # fonts; matplotlib falls back to its default one for each, with a
    # warning per text.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    import matplotlib.pyplot as plt
    from ezdxf import bbox
    from ezdxf.addons.drawing import RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties
    from matplotlib.lines import Line2D

    output = Path(output)
    if output.is_dir():
        raise DrawingError(f"{output} is a folder; give the picture's file name")
    if output.exists() and not writable(output):
        raise DrawingError(f"{output} is read-only; the picture was not written")
    if output.parent.is_dir() and not writable(output.parent):
        raise DrawingError(f"the folder {output.parent} is read-only; the picture was not written")
    fmt = output.suffix.lstrip(".").lower() or "png"

    msp = drawing.msp
    if layers is not None:
        known = {layer.name.casefold() for layer in drawing.layers()}
        missing = [name for name in layers if name.strip().casefold() not in known]
        if missing:
            names = ", ".join(sorted((layer.name for layer in drawing.layers()), key=str.casefold)) or "none"
            raise DrawingError(f"{path} has no layer {', '.join(missing)} (its layers: {names}); no picture was written")
    shown = _layer_test(layers)
    extent = bbox.extents((e for e in msp if _on_shown_layer(e, shown)), fast=True)
    kept = kept_extent(drawing, shown)
    if kept is not None:
        extent.extend([(kept[0], kept[1]), (kept[2], kept[3])])
    size_x, size_y = (extent.size.x, extent.size.y) if extent.has_data else (1.0, 1.0)
    ratio = min(max(size_y / size_x, 0.2), 5.0) if size_x > 0 and size_y > 0 else 1.0
    fig = plt.figure(figsize=(width, width * PLAN * ratio), dpi=dpi)
    try:
        if fmt not in fig.canvas.get_supported_filetypes():
            raise DrawingError(f"{output}: unknown picture format {fmt!r} (use .png, .svg or .pdf)")
        box = (0.09, 0.07, PLAN - 0.11, 0.86) if plan else (0.01, 0.01, PLAN - 0.02, 0.98)
        ax = fig.add_axes(box)
        colour = BACKGROUNDS[background]
        props = LayoutProperties.from_layout(msp)
        props.set_colors(colour)
        pixel = max(size_x, 1e-9) / (width * dpi * box[2])
        colour_bar = None
        if shade:
            from .plan import shade_faces

            colour_bar = shade_faces(ax, fig, drawing, shown, shade, colour, legend_box=(PLAN + 0.02, 0.08, 0.015, 0.35))
        frontend = _frontend_class()(RenderContext(drawing.doc), MatplotlibBackend(ax, adjust_figure=False), colour, pixel)
        painted = [e for e in msp if shown(e.dxf.layer) and _painted(e)]
        _fill_painted(ax, painted, drawing)
        zones = draw_kept(ax, drawing, shown, colour, frontend.legend, FACE_FADE, pixel=pixel, dpi=dpi)
        # The model's faces first, so that points, lines and contours show on
        # top; under a fill the faces are the fill.
        passes = ((False, True),) if shade else ((True, False), (False, True))
        for faces, last in passes:
            frontend.draw_layout(
                msp,
                finalize=last,
                layout_properties=props,
                filter_func=lambda e, f=faces: _on_shown_layer(e, shown) and not _painted(e)
                and (e.dxftype() == "3DFACE") == f,
            )
        from .commands._display import legend_entries

        classed = {layer.casefold() for layer, (_, classes) in legend_entries(drawing.doc).items() if classes}
        names = dict(legend or {})
        unit = _unit(drawing)
        names.update(_contour_names(orders or (), unit, names))
        handles = [
            Line2D([], [], color=c, marker="." if kind == "points" else "s" if kind == "zones" else None,
                   linestyle="" if kind in ("points", "zones") else "-",
                   label=names.get(name.casefold()) or (kind == "lines" and _levels_name(drawing, name, unit)) or name)
            for name, (c, kind) in frontend.legend.items()
            # A layer of classes is described by them, below.
            if name.casefold() not in classed
        ]
        handles += _class_handles(drawing, shown, zones, names)
        # Texts wider than the column beside the plan, less the key's
        # sample, go on several lines.
        for h in handles:
            h.set_label(_wrapped(h.get_label(), (1 - PLAN) * width - 0.5, LEGEND_POINTS))
        key = None
        if handles:
            from .plan import _ink

            # Its texts in the frame's ink: black would vanish on a dark ground.
            key = fig.legend(handles=handles, loc="upper left", bbox_to_anchor=(PLAN, 0.99), fontsize=LEGEND_POINTS,
                             frameon=False, labelcolor=_ink(colour))
        if plan:
            from .plan import contour_labels, furnish

            if labels:
                contour_labels(ax, drawing, shown, labels, background=colour)
            furnish(ax, fig, title or drawing.path.name, background=colour, extent=extent, units=unit,
                    column=(PLAN, 0.99), legend=key, colour_bar=colour_bar)
        fig.set_facecolor(colour)
        with progress.bulk_stage("drawing the picture"):
            if fmt in RASTER:
                from .layered import lay_heavy_paths, stroke_heavy_paths

                # The layers are drawn in the axes as they will be written.
                ax.apply_aspect()
                ax.set_xlim(ax.get_xlim())
                ax.set_ylim(ax.get_ylim())
                stroke_heavy_paths(fig, ax)
                lay_heavy_paths(fig, ax)
            _write(fig, output, fmt, dpi)
    finally:
        plt.close(fig)
    return output


_UNITS = {1: "in", 2: "ft", 4: "mm", 5: "cm", 6: "m", 7: "km"}
# The titles the colouring commands keep with their classes.
_CLASS_TITLES = {"altitudes": "Altitude classes", "pentes": "Slope classes"}


def _unit(drawing):
    try:
        return _UNITS.get(int(drawing.doc.header.get("$INSUNITS", 6)), "m")
    except (TypeError, ValueError):
        return "m"


def _contour_names(orders, unit, taken):
    """Legend texts of the contour model's layers, by order."""
    by_layer = {}
    for k, (layer, interval) in enumerate(orders):
        if interval > 0:
            by_layer.setdefault(layer.casefold(), []).append((k, interval))
    last = len(orders) - 1
    names = {}
    for layer, found in by_layer.items():
        if layer in taken:
            continue
        if len(found) > 1:
            names[layer] = "Contours every " + " and ".join(f"{i:g} {unit}" for _, i in found)
        else:
            k, interval = found[0]
            kind = "Index" if k == 0 and last > 0 else "Minor" if k == last and last > 0 else \
                "Intermediate" if last > 0 else ""
            names[layer] = f"{kind + ' c' if kind else 'C'}ontours every {interval:g} {unit}"
    return names


def _levels_name(drawing, layer, unit):
    """A layer of flat lines at several levels named by them: the levels
    when they are few, else their common step; None when the lines are no
    contour lines (each at one level, at two levels at least)."""
    from .bulk import line_levels

    levels = line_levels(drawing, layer)
    if levels is None or len(levels) < 2:
        return None
    levels = sorted({round(float(z), 6) for z in levels})
    if len(levels) < 2:
        return None
    if len(levels) <= 4:
        return "Contours at " + ", ".join(f"{z:g}" for z in levels) + f" {unit}"
    step = min(b - a for a, b in zip(levels, levels[1:]))
    if step > 0 and all(abs(z / step - round(z / step)) < 1e-6 for z in levels):
        return f"Contours every {step:g} {unit}"
    return f"Contours at {len(levels)} levels from {levels[0]:g} to {levels[-1]:g} {unit}"


def legend_names(store):
    """The legend's texts for the layers and zones the commands' settings
    name: the model, the flow paths, the flooded areas, the lines and zones
    of volumes and of cut and fill. Settings that cannot be read give none."""
    from . import HostError

    names = {}

    def name(section, key, text):
        try:
            layer = store.section(section).text(key).strip()
        except HostError:
            return None
        if layer:
            names.setdefault(layer.casefold(), text)
        return layer

    name("triangulation", "edCalqTri", "Terrain model (faces)")
    name("ecoulement", "calquelig", "Flow paths")
    name("inonde", "calquelig", "Flooded areas")
    name("intermnt", "calquelig", "Where the two models meet")
    name("volumes", "calquelig", "Where the model meets the plane")
    name("cubatures", "calquelig", "Where the two models cross")
    name("cotapentes", "calque", "Slope labels")
    try:
        s = store.section("mailles")
        layer = s.text("calque").strip()
        across, along = s.number("m2x", 0.0), s.number("m2y", 0.0)
    except HostError:
        layer = ""
    if layer and across > 0 and along > 0:
        names.setdefault(layer.casefold(), f"Mesh of {across:g} x {along:g} cells")
    for section, texts in (("volumes", ("Above the plane", "Below the plane", "In the plane")),
                           ("cubatures", ("Cut (model 1 above)", "Fill (model 1 below)", "Level"))):
        try:
            s = store.section(section)
            layer = s.text("calquecol").strip()
            colours = [s.integer(f"ncoul{k}", 0) for k in range(3)]
        except HostError:
            continue
        for colour, text in zip(colours, texts):
            if layer and 0 < colour < 256:
                names.setdefault((layer.casefold(), colour), text)
    return names


def _class_handles(drawing, shown, kept_zones=(), names=None):
    """Legend entries for the classes kept with the drawing's layers."""
    from ezdxf.colors import aci2rgb
    from matplotlib.patches import Patch

    from .commands._display import legend_entries

    handles = []
    described = set()
    for layer, (title, classes) in legend_entries(drawing.doc).items():
        if not shown(layer) or not classes:
            continue
        described.add(layer.casefold())
        handles.append(Patch(facecolor="none", edgecolor="none",
                             label=_CLASS_TITLES.get(title.strip().casefold(), title)))
        for index, text in classes:
            index = index if 0 < index < 256 else 7
            handles.append(Patch(facecolor=tuple(c / 255 for c in aci2rgb(index)), edgecolor="none", label=text))
    # Zones filled in a colour of their own without kept classes (the cut and
    # the fill of a volume run): one entry per layer and colour.
    zones = {}
    for e in drawing.msp:
        if _painted(e) and shown(e.dxf.layer) and e.dxf.layer.casefold() not in described:
            index = e.dxf.get("color", 256)
            if 0 < index < 256:
                zones.setdefault((e.dxf.layer, index), None)
    for layer, index in kept_zones:
        if layer.casefold() not in described and 0 < index < 256:
            zones.setdefault((layer, index), None)
    names = names or {}
    for layer, index in zones:
        text = names.get((layer.casefold(), index)) or f"{layer} (colour {index})"
        handles.append(Patch(facecolor=tuple(c / 255 for c in aci2rgb(index)), edgecolor="none", label=text))
    return handles


def _wrapped(text, inches, points):
    """The text on as many lines as it needs, word by word, for each line to
    be at most `inches` wide in the legend's font; a word wider than that
    keeps a line of its own."""
    from matplotlib.font_manager import FontProperties
    from matplotlib.textpath import TextToPath

    font, measure = FontProperties(size=points), TextToPath()
    limit = max(inches, 0.5) * 72
    lines = []
    for paragraph in text.split("\n"):
        line = ""
        for word in paragraph.split():
            longer = f"{line} {word}" if line else word
            if line and measure.get_text_width_height_descent(longer, font, ismath=False)[0] > limit:
                lines.append(line)
                line = word
            else:
                line = longer
        lines.append(line)
    return "\n".join(lines)


def _write(fig, output, fmt, dpi):
    import matplotlib

    folder = output.parent
    try:
        fd, tmp = tempfile.mkstemp(prefix=f".{output.name}.", suffix=f".{fmt}", dir=folder)
    except OSError as e:
        raise DrawingError(f"cannot write in {folder}: {e.strerror}; the picture was not written") from None
    try:
        with os.fdopen(fd, "wb") as out:
            # The lines of a large drawing are drawn as a few paths of
            # millions of vertices, which the rasteriser takes in chunks.
            with matplotlib.rc_context({"agg.path.chunksize": 20_000}):
                # The fastest compression: a picture of many lines
                # compresses little better, at twice the time.
                extra = {"pil_kwargs": {"compress_level": 1}} if fmt == "png" else {}
                fig.savefig(out, format=fmt, dpi=dpi, facecolor=fig.get_facecolor(), **extra)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, output)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise
