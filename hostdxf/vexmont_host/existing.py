"""What a command does with the entities already on the layers it draws on.

A second run of a command would draw a second copy of its result over the
first, and the copies are hard to tell apart afterwards. So, unless the
command's own settings empty the layer, it stops and says how many entities
the layer holds; the user answers with --replace (empty it first) or
--append (keep both). The answer is given once per run, by the command line.
"""

import contextvars

from . import HostError
from .conversations import on_layer

_choice = contextvars.ContextVar("existing", default=None)


def choose(existing):
    """The answer of this run: "replace", "append" or None (stop)."""
    if existing not in (None, "replace", "append"):
        raise ValueError(f"{existing!r}: the answer is replace, append or none")
    _choice.set(existing)


def make_room(drawing, layers, what, *, empties=False, keep=()):
    """Before a command draws `what` on `layers`: stops when one of them
    already holds entities and neither the settings (`empties`) nor the run
    say what to do with them; empties them on --replace (or `empties`).
    `keep` holds the handles of the entities the command reads or edits on
    these layers: they are neither counted nor erased, so that a result
    drawn on the layer of its input never erases that input."""
    names = _names(layers)
    kept = {h for h in keep if h}
    existing = _choice.get()
    if existing == "append" and not empties:
        return
    if empties or existing == "replace":
        for name in names:
            _erase(drawing, name, kept)
        return
    _refuse_if_taken(drawing, names, kept, what)


def check_room(drawing, layers, what, *, empties=False, keep=()):
    """The refusal of make_room alone, erasing nothing: called as soon as a
    command knows where it will draw, so that a run that is going to stop
    stops before the engine spends its time on a result nobody will see.
    make_room still empties the layers when the result is drawn."""
    if empties or _choice.get() in ("replace", "append"):
        return
    _refuse_if_taken(drawing, _names(layers), {h for h in keep if h}, what)


def _names(layers):
    return [n for n in dict.fromkeys(l.strip() for l in layers) if n]


def _refuse_if_taken(drawing, names, kept, what):
    taken = [(n, on_layer(drawing, n) - _kept_on(drawing, n, kept)) for n in names]
    taken = [(n, c) for n, c in taken if c > 0]
    if taken:
        listed = ", ".join(f"{n} ({c} entit{'y' if c == 1 else 'ies'})" for n, c in taken)
        raise HostError(
            f"{what} would be drawn over what is already there: layer {listed}, and the settings do not empty it; "
            "run again with --replace to empty it first, or --append to keep both")


def _on(drawing, name):
    folded = name.casefold()
    return [e for e in drawing.msp if e.dxf.layer.casefold() == folded]


def _kept_on(drawing, name, kept):
    return sum(1 for e in _on(drawing, name) if e.dxf.handle in kept) if kept else 0


def _erase(drawing, name, kept):
    if not kept:
        drawing.erase_layer(name)
        return
    for e in _on(drawing, name):
        if e.dxf.handle not in kept:
            drawing.msp.delete_entity(e)


def handles_on(drawing, layers):
    """The handles of the entities on `layers` (a command's input)."""
    folded = {n.strip().casefold() for n in layers if n and n.strip()}
    return {e.dxf.handle for e in drawing.msp if e.dxf.layer.casefold() in folded}
