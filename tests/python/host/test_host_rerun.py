"""A command run a second time on the same drawing: it stops rather than draw
a second copy of its result over the first, unless told --replace (one copy
left) or --append (both kept). The drawing a refused run leaves is the same
file, byte for byte."""

import collections

import ezdxf
import pytest

from host_helpers import new_doc, save_doc
from vexmont_host.settings import PRODUCT_KEY


def bowl(x, y):
    return 100 + 0.01 * ((x - 30) ** 2 + (y - 30) ** 2) + 0.002 * x * y


def site_doc(path):
    doc, msp = new_doc()
    n, h = 6, 10.0
    p = lambda x, y: (x, y, bowl(x, y))  # noqa: E731
    for i in range(n):
        for j in range(n):
            xa, xb, ya, yb = i * h, (i + 1) * h, j * h, (j + 1) * h
            msp.add_3dface([p(xa, ya), p(xb, ya), p(xb, yb), p(xb, yb)], dxfattribs={"layer": "MNT"})
            msp.add_3dface([p(xa, ya), p(xb, yb), p(xa, yb), p(xa, yb)], dxfattribs={"layer": "MNT"})
    msp.add_lwpolyline([(5, 5), (25, 12), (50, 40)], dxfattribs={"layer": "PLAN"})
    return save_doc(doc, path)


def layer_counts(path):
    return collections.Counter(e.dxf.layer for e in ezdxf.readfile(path).modelspace())


# command arguments, and the settings that say where it draws and that it
# does not empty its layer itself.
CASES = {
    "flow": (["--at", "12.5,31.7"], {"ecoulement": dict(calque1="MNT", calquelig="FLOW", effcalqlig=0)}),
    "flood": (["--at", "30,30", "--height", "4"], {"inonde": dict(calque1="MNT", calquelig="WATER", effcalqlig=0)}),
    "extremes": ([], {"zminmax": dict(calque1="MNT", calquemin="ZMIN", calquemax="ZMAX", rayon="2", effcalq=0)}),
    "summits": ([], {"pthautbas": dict(calque1="MNT", chhaut=1, calquehaut="HIGH", chbas=1, calquebas="LOW", rayon="2",
                                   minmaxonly=0, effcalq=0)}),
    "solid": (["--base", "50"], {"acis": dict(calque1="MNT", calque="SOLID")}),
    "arrows": (["--faces-layer", "MNT"], {"fpentes": dict(calque="ARROWS", effcalq=0)}),
    "colour": (["--by", "altitude", "--faces-layer", "MNT"], {"coloration": dict(calque="COLOUR", effcalqcol=0)}),
    "mesh": (["--faces-layer", "MNT"], {"mailles": dict(calque="MESH")}),
    "slope-labels": (["--faces-layer", "MNT", "--at=40,40"], {"cotapentes": dict(calque="SLOPES")}),
    "section": (["--from", "5,5", "--to", "55,50", "--faces-layer", "MNT"], {"insercoupe": dict(calque="COUPE")}),
    "stats": ([], {"stats": dict(calque1="MNT", numeroter=1, cbDelCalq=0, calque="NUMS", ecritfic=0)}),
    "identify": (["--at", "20,20"], {"idpoint": dict(calqueMNT="MNT", crepoints=1, calquepoints="IDP")}),
    "drape": (["--layer", "PLAN"], {"projection": dict(calque1="MNT", calque="DRAPED")}),
    "volume": (["--plane", "106", "--faces-layer", "MNT"],
               {"volumes": dict(calque1="MNT", crelig=1, calquelig="VLINES", effcalqlig=0, crecol=0)}),
    # Drawn on the layer of its input: the 2D polyline it reads stays.
    "to3d": (["--layer", "PLAN", "--faces-layer", "MNT"], {"pol2d3d": dict(calque="PLAN")}),
}


@pytest.mark.parametrize("command", sorted(CASES))
def test_a_second_run_stops_unless_told_to_replace_or_append(command, run_vexmont, store, tmp_path):
    args, settings = CASES[command]
    for section, values in settings.items():
        for name, value in values.items():
            store.write(PRODUCT_KEY + "\\" + section, name, str(value))
    path = site_doc(tmp_path / "site.dxf")
    before = layer_counts(path)
    first = run_vexmont(command, path, "--batch", *args)
    if first.returncode != 0 and "does not have" in first.stderr:
        pytest.skip(first.stderr.strip())
    assert first.returncode == 0, first.stderr
    once = layer_counts(path)
    drawn = {layer: once[layer] - before[layer] for layer in once if once[layer] > before[layer]}
    assert drawn, f"{command} drew nothing: {first.stdout}"

    kept = path.read_bytes()
    again = run_vexmont(command, path, "--batch", *args)
    assert again.returncode != 0
    assert "--replace" in again.stderr and "--append" in again.stderr
    # The message names the layer and what it holds besides the input.
    assert any(f"{layer} ({n} entit" in again.stderr for layer, n in drawn.items()), again.stderr
    assert path.read_bytes() == kept

    replaced = run_vexmont(command, path, "--batch", *args, "--replace")
    assert replaced.returncode == 0, replaced.stderr
    assert layer_counts(path) == once

    appended = run_vexmont(command, path, "--batch", *args, "--append")
    assert appended.returncode == 0, appended.stderr
    twice = layer_counts(path)
    assert {layer: twice[layer] - before[layer] for layer in drawn} == {layer: 2 * n for layer, n in drawn.items()}


def _is_dialog(code):
    # Dialog codes are multiples of ten below the progress codes, 191 and
    # 9999; every other code is a step of a command.
    return (code % 10 == 0 and code < 1000) or code in (191, 9999)


# The release steps that free what a dialog loaded (the colouring dialog
# classes the model, the contour dialog loads it; the section dialog
# computes the section itself, and names the layer only once it has).
RELEASED = {"colour": 194, "section": 261, "contours": 183}


def survey_doc(path):
    """The site with its survey points and a second model, a plane that
    cuts the first."""
    site_doc(path)
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    for i in range(7):
        for j in range(7):
            msp.add_point((i * 10 + 0.3 * j, j * 10 + 0.2 * i, bowl(i * 10, j * 10)), dxfattribs={"layer": "TOPO"})
    plane = lambda x, y: (x, y, 101 + 0.05 * x)  # noqa: E731
    msp.add_3dface([plane(0, 0), plane(60, 0), plane(60, 60)], dxfattribs={"layer": "MNT2"})
    msp.add_3dface([plane(0, 0), plane(60, 60), plane(0, 60)], dxfattribs={"layer": "MNT2"})
    doc.saveas(path)
    return path


# The commands whose first run needs the survey points or a second model.
SURVEY_CASES = {
    "triangulate": ([], {"triangulation": dict(cbSelPoints=1, points=1, blocs=0, pointsblocs=0, cbFiltCalqPoints=1,
                                               edCalqPoints="TOPO", cbSelRup=0, cbUseCont=0, cbUseTrous=0,
                                               edCalqTri="TIN", cbDelCalq=0, cbRapport=0)}),
    "outline": ([], {"contourmnt": dict(points=1, blocs=0, pointsblocs=0, calquecont="OUTLINE")}),
    "contours": (["--faces-layer", "MNT", "--interval", "5"], {"courbes": dict(effcalq=0)}),
    "cutfill": (["--model1-layer", "MNT", "--model2-layer", "MNT2"],
                {"cubatures": dict(rbCalBrut=1, rbEquil=0, crelig=1, calquelig="CFLINES", effcalqlig=0, crecol=0)}),
    "intersect": ([], {"intermnt": dict(calque1="MNT", calque2="MNT2", calquelig="INTER")}),
}


@pytest.mark.parametrize("command", sorted(CASES) + sorted(SURVEY_CASES))
def test_a_refused_run_stops_before_the_engine_computes(command, run_vexmont, store, tmp_path, monkeypatch, capsys):
    args, settings = CASES[command] if command in CASES else SURVEY_CASES[command]
    for section, values in settings.items():
        for name, value in values.items():
            store.write(PRODUCT_KEY + "\\" + section, name, str(value))
    path = (site_doc if command in CASES else survey_doc)(tmp_path / "site.dxf")
    first = run_vexmont(command, path, "--batch", *args)
    if first.returncode != 0 and "does not have" in first.stderr:
        pytest.skip(first.stderr.strip())
    assert first.returncode == 0, first.stderr

    # The second run in this process, with every call to the engine seen.
    from vexmont_host import cli
    from vexmont_host.conversations import Session

    codes = []
    real = Session.lance

    def lance(self, code, *args, **kwargs):
        codes.append(int(code))
        return real(self, code, *args, **kwargs)

    monkeypatch.setattr(Session, "lance", lance)
    monkeypatch.setenv("VEXMONT_UI", "batch")
    kept = path.read_bytes()
    assert cli.main([command, str(path), "--batch", *args]) == cli.EXIT_ERROR
    assert "--replace" in capsys.readouterr().err
    assert path.read_bytes() == kept
    # Only the dialogs ran, and the release of what they loaded: no step
    # that computes.
    assert codes and all(_is_dialog(c) or c == RELEASED.get(command) for c in codes), codes
