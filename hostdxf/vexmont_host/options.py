"""Command-line options in plain terms, written into the dialogs' settings
sections before the dialog runs, so that the dialog shows them and later
runs keep them."""

from . import HostError
from .settings import section_key

# The contour model the plain options make, each order on its own layer.
PLAIN_MODEL = "vexmont"
INDEX_LAYER, MINOR_LAYER = "CN_INDEX", "CN_MINOR"


def _layers(text):
    names = [n.strip() for n in text.split(",") if n.strip()]
    if not names:
        raise HostError(f"{text!r} names no layer")
    return ", ".join(names)


def triangulation_options(store, *, points_layer=None, breaklines_layer=None, layer=None):
    key = section_key("triangulation")
    # "*" is every layer: the layer filter is switched off.
    if points_layer is not None:
        store.write(key, "cbSelPoints", "1")
        store.write(key, "cbFiltCalqPoints", "0" if points_layer.strip() == "*" else "1")
        if points_layer.strip() != "*":
            store.write(key, "edCalqPoints", _layers(points_layer))
    if breaklines_layer is not None:
        store.write(key, "cbSelRup", "1")
        store.write(key, "cbFiltCalqRup", "0" if breaklines_layer.strip() == "*" else "1")
        if breaklines_layer.strip() != "*":
            store.write(key, "edCalqRup", _layers(breaklines_layer))
    if layer is not None:
        if not layer.strip():
            raise HostError("--layer names no layer")
        store.write(key, "edCalqTri", layer.strip())


def contour_model_text(interval, minor=None):
    """The stored form of a model of one or two orders, coarsest first:
    active|interval|layer|colour|width| for each of the five orders."""
    if not interval > 0 or interval != interval or interval == float("inf"):
        raise HostError(f"--interval {interval:g}: the interval must be a positive number")
    orders = [(1, interval, INDEX_LAYER, 1, 0.35)]
    if minor is not None:
        if not 0 < minor < interval:
            raise HostError(f"--minor {minor:g}: the minor interval must be positive and below --interval {interval:g}")
        orders.append((1, minor, MINOR_LAYER, 8, 0.0))
    while len(orders) < 5:
        orders.append((0, 1.0, MINOR_LAYER, 9, 0.0))
    return "".join(f"{a}|{i:.3f}|{l}|{c}|{w:.3f}|" for a, i, l, c, w in orders)


SMOOTHING = {
    # entpol entpollis entspl  lisimp lispl liint
    "none": ("1", "0", "0", "1", "0", "0"),
    "engine": ("0", "1", "0", "0", "0", "1"),
    "host": ("0", "1", "0", "1", "0", "0"),
    "spline": ("0", "0", "1", "1", "0", "0"),
}


def contour_options(store, *, interval=None, minor=None, z_from=None, z_to=None, smooth=None):
    key = section_key("courbes")
    if minor is not None and interval is None:
        raise HostError("--minor needs --interval (the index contours' interval)")
    if interval is not None:
        store.write(section_key("courbes\\modeles"), PLAIN_MODEL, contour_model_text(interval, minor))
        store.write(key, "modele", PLAIN_MODEL)
    if z_from is not None or z_to is not None:
        low = z_from if z_from is not None else -1e6
        high = z_to if z_to is not None else 1e6
        if not low < high:
            raise HostError(f"--from {low:g} --to {high:g}: the lowest altitude must be below the highest")
        store.write(key, "filtalt", "1")
        store.write(key, "minalt", f"{low:.3f}")
        store.write(key, "maxalt", f"{high:.3f}")
    if smooth is not None:
        for name, value in zip(("entpol", "entpollis", "entspl", "lisimp", "lispl", "liint"), SMOOTHING[smooth]):
            store.write(key, name, value)


# The contour model of a new installation, as the engine ships it: every
# order on one layer "cdn".
_INSTALLED_MODEL = ("Standard", "1|5.000|cdn|1|0.350|1|1.000|cdn|8|0.000|0|0.500|cdn|9|0.000|"
                    "0|0.250|cdn|9|0.000|0|0.100|cdn|9|0.000|")


def default_contour_model(store):
    """Until the user has chosen a contour model (no "modele" in the contour
    section, and the models are the installed ones, untouched), the contours
    are drawn with the plain model of the same intervals, index and minor
    contours each on its own layer, as a CAD user expects them. Returns the
    model's name when it was chosen here, else None."""
    key = section_key("courbes")
    if store.section("courbes").text("modele").strip():
        return None
    models = store.key(section_key("courbes\\modeles")).values
    if list(models.items()) != [_INSTALLED_MODEL] and models:
        return None
    store.write(section_key("courbes\\modeles"), PLAIN_MODEL, contour_model_text(5.0, 1.0))
    store.write(key, "modele", PLAIN_MODEL)
    return PLAIN_MODEL
