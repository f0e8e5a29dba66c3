"""vexmont check: the faulty faces of a model moved to a layer of their
own (dialog 120, step 121)."""

from dataclasses import dataclass, field
from pathlib import Path

from .. import Cancelled, HostError
from ..conversations import Session
from ..bulk import read_drawing, save_drawing
from ._survey_checks import faces_with_handles

DIALOG, COMPUTE = 120, 121
GROUPS = ("coinciding", "small", "steep", "overlapping")
FAULT_COLOUR = 1  # red

HELP = """\
Checks a terrain model (its 3D faces) for faces that coincide with or
overlap another one, faces whose plan area is below a minimum and faces
steeper than a maximum slope, as the dialog asks, and moves the faulty
faces to the layer it names. A summary per kind of fault is printed; a
face with several faults counts in each.
"""


@dataclass
class CheckResult:
    faces: int
    groups: dict = field(default_factory=dict)  # fault -> handles (a face once per partner)
    moved: int = 0
    layer: str = ""
    saved: Path | None = None


def check(path, *, output=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    target = Path(output) if output else drawing.path
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    if session.lance(DIALOG) != 1:
        raise Cancelled("model control cancelled; the drawing is unchanged")
    s = session.settings.section("controlemnt")
    flat, handles = faces_with_handles(drawing, s.text("calque1").strip())
    eng.AXPoints = flat
    eng.AXData = handles
    session.lance(COMPUTE, "checking the model")
    values = list(eng.AXData)
    groups, i = {}, 0
    for name in GROUPS:
        if i >= len(values):
            raise HostError("the engine's answer to the model control is cut short")
        count = int(values[i])
        groups[name] = [str(h) for h in values[i + 1 : i + 1 + count]]
        i += 1 + count
    layer = s.text("calque").strip()
    faulty = dict.fromkeys(h for name in GROUPS for h in groups[name])
    if faulty:
        drawing.ensure_layer(layer)
    # Painted red, so that they stand out from the model wherever they lie.
    for h in faulty:
        entity = drawing.doc.entitydb.get(h)
        if entity is not None:
            entity.dxf.layer = layer
            entity.dxf.color = FAULT_COLOUR
    result = CheckResult(len(dict.fromkeys(handles)), groups, len(faulty), layer)
    result.saved, _ = save_drawing(drawing, target)
    return result


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("check", help="find the faulty faces of a model", description=HELP,
                            epilog="example:\n  vexmont check survey.dxf --batch\n", formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    add_dialog_options(p)
    add_output(p, "faulty faces moved")
    return run


def run(args, session):
    r = check(args.drawing, output=args.output, session=session)
    labels = {"coinciding": "coinciding with another face", "small": "below the minimum plan area",
              "steep": "steeper than the maximum slope", "overlapping": "overlapping another face"}
    print(f"{r.faces} faces checked")
    for name in GROUPS:
        n = len(r.groups[name])
        print(f"  {n} {labels[name]}" + (f" ({len(set(r.groups[name]))} distinct faces)" if n else ""))
    print(f"{r.moved} faulty face{'s' if r.moved != 1 else ''} moved to layer {r.layer}; saved {r.saved}")
