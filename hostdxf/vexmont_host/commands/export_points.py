"""vexmont export-points: the model's vertices to a text file (dialog 310,
step 311)."""

from pathlib import Path

from .. import Cancelled, HostError
from ..bulk import read_drawing
from ..conversations import Session
from ..settings import section_key
from ._model import choose_model_layer, faces_of

DIALOG, EXPORT = 310, 311

HELP = """\
Writes the distinct vertices of a terrain model (its 3D faces) to a text
file, one point per line: a running number and the X, Y and Z coordinates
as the dialog asks, separated by a space, a comma, a semicolon, "#" or "|".
The file is replaced only once it is complete. The engine writes it in the
Windows-1252 encoding with CR LF line ends, as CAD programs' point readers
expect.
"""


def export_points(path, output, *, faces_layer=None, session=None):
    session = session or Session()
    drawing = read_drawing(path)
    eng = session.engine
    eng.AXCalques = drawing.layer_triples()
    layer = choose_model_layer(session, faces_layer)
    faces = faces_of(drawing, layer)
    out = Path(output).resolve()
    # The dialog opens on the file named here.
    session.settings.write(section_key("exportmnt"), "NomFic", str(out))
    if session.lance(DIALOG) != 1:
        raise Cancelled("export cancelled; nothing was written")
    chosen = session.settings.section("exportmnt").text("NomFic").strip()
    before = out.stat().st_mtime_ns if out.exists() else None
    eng.AXPoints = faces
    session.lance(EXPORT)
    written = Path(chosen)
    if not written.exists() or (written == out and before is not None and out.stat().st_mtime_ns == before):
        raise HostError(f"{chosen}: the file could not be written (engine message 5302)")
    with open(written, "rb") as f:
        lines = f.read().count(b"\r\n")
    return written, lines


def register(commands, formatter, add_dialog_options, add_output):
    p = commands.add_parser("export-points", help="write the model's points to a text file", description=HELP,
                            epilog="example:\n  vexmont export-points survey.dxf -o points.txt --faces-layer MNT\n",
                            formatter_class=formatter)
    p.add_argument("drawing", metavar="DRAWING", help="the DXF drawing that holds the model's 3D faces")
    p.add_argument("-o", "--output", metavar="FILE", required=True, help="the text file to write")
    p.add_argument("--faces-layer", metavar="LAYER", help="the layer of the model's 3D faces (instead of the model-selection dialog)")
    add_dialog_options(p)
    return run


def run(args, session):
    written, lines = export_points(args.drawing, args.output, faces_layer=args.faces_layer, session=session)
    print(f"{written}: {lines} points")
