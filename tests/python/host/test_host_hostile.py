"""The host with drawings and folders as they come in real life and from
careless or hostile hands: links, files cut short, what killed saves left
behind, layer names with blanks, and faults of the host itself."""

import io
import os
import subprocess
import sys
import time
from contextlib import redirect_stderr

import pytest

from host_helpers import new_doc, save_doc
from vexmont_host import cli
from vexmont_host.drawing import Drawing, DrawingError


def _one_point_drawing(path):
    doc, msp = new_doc()
    msp.add_point((1, 2, 3), dxfattribs={"layer": "TOPO"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 1, 0)], dxfattribs={"layer": "MNT"})
    return save_doc(doc, path)


def test_a_drawing_reached_through_a_link_is_saved_where_the_link_points(tmp_path):
    real = tmp_path / "projects" / "site.dxf"
    real.parent.mkdir()
    _one_point_drawing(real)
    original = real.read_bytes()
    work = tmp_path / "work"
    work.mkdir()
    link = work / "site.dxf"
    link.symlink_to(os.path.relpath(real, work))
    d = Drawing.open(link)
    d.add_face([(0, 0, 0), (1, 0, 0), (0, 1, 0)], "NEW")
    saved, backup = d.save()
    assert link.is_symlink() and link.resolve() == real
    assert saved == real and backup == real.with_suffix(".bak")
    assert backup.read_bytes() == original
    assert len(Drawing.open(real).faces(["NEW"])) == 1
    assert sorted(p.name for p in work.iterdir()) == ["site.dxf"]
    assert sorted(p.name for p in real.parent.iterdir()) == ["site.bak", "site.dxf"]


def test_a_link_whose_folder_is_gone_is_refused(tmp_path):
    link = tmp_path / "site.dxf"
    link.symlink_to(tmp_path / "gone" / "site.dxf")
    with pytest.raises(DrawingError, match="does not exist"):
        Drawing.new(link).save()
    assert link.is_symlink()


def _truncations(good, step):
    # Every cut inside the header, then a sample of the rest.
    header_end = good.index(b"ENDSEC")
    return sorted(set(range(0, header_end + 10)) | set(range(header_end, len(good), step)))


def test_every_truncation_is_a_drawing_error(tmp_path):
    good = _one_point_drawing(tmp_path / "good.dxf").read_bytes()
    path = tmp_path / "cut.dxf"
    for cut in _truncations(good, 97):
        path.write_bytes(good[:cut])
        try:
            d = Drawing.open(path)
            d.layer_triples(), d.points(), d.faces(), d.polylines()
        except DrawingError as e:
            assert str(path) in str(e)
        # Anything else escapes and fails the test, with the cut in the trace.


def test_a_truncated_drawing_gives_one_line_and_exit_code_1(run_vexmont, tmp_path):
    good = _one_point_drawing(tmp_path / "good.dxf").read_bytes()
    path = tmp_path / "cut.dxf"
    path.write_bytes(good[:76])  # inside the header
    proc = run_vexmont("triangulate", path, "--batch")
    assert proc.returncode == 1, proc.stderr
    assert "Traceback" not in proc.stderr
    lines = [line for line in proc.stderr.splitlines() if line.strip()]
    assert len(lines) == 1 and str(path) in lines[0], proc.stderr
    assert path.read_bytes() == good[:76]


def test_a_fault_of_the_host_is_one_line_and_the_traceback_only_with_debug(monkeypatch):
    def broken(args):
        raise KeyError("layer index")

    monkeypatch.setitem(cli.COMMANDS, "settings", broken)
    for argv, traceback_shown in ([["settings", "triangulation"], False], [["--debug", "settings", "triangulation"], True]):
        err = io.StringIO()
        with redirect_stderr(err):
            code = cli.main(argv)
        assert code == cli.EXIT_INTERNAL
        text = err.getvalue()
        assert ("Traceback" in text) == traceback_shown, text
        last = text.strip().splitlines()[-1]
        assert last.startswith("vexmont: internal error (KeyError") and "--debug" in last
        if not traceback_shown:
            assert len(text.strip().splitlines()) == 1


def test_what_killed_saves_left_is_removed_at_the_next_save(tmp_path):
    path = _one_point_drawing(tmp_path / "site.dxf")
    live = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
    try:
        dead = 4_194_304 + 17  # above any pid the kernel hands out
        files = {
            f".site.dxf.{dead}-k2j3h4g5.tmp": False,  # its writer is gone
            f".site.bak.{dead}-a1b2c3d4.tmp": False,  # the backup's, writer gone
            f".site.dxf.{live.pid}-z9y8x7w6.tmp": True,  # another save still running
            ".site.dxf.old8char.tmp": True,  # no process id, recent
            ".site.dxf.veryold1.tmp": False,  # no process id, an hour old
            f".other.dxf.{dead}-q1w2e3r4.tmp": True,  # another drawing's
        }
        for name in files:
            (tmp_path / name).write_bytes(b"x" * 1000)
        hour_ago = time.time() - 7200
        os.utime(tmp_path / ".site.dxf.veryold1.tmp", (hour_ago, hour_ago))
        Drawing.open(path).save()
        left = {p.name for p in tmp_path.iterdir()}
        for name, kept in files.items():
            assert (name in left) == kept, name
        assert {"site.dxf", "site.bak"} <= left
    finally:
        live.kill()
        live.wait()


def test_layers_named_with_blanks_can_be_chosen(tmp_path):
    doc, msp = new_doc()
    doc.layers.add(" MNT ")
    doc.layers.add("Topo  ")
    msp.add_point((1, 2, 3), dxfattribs={"layer": "Topo  "})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 1, 0)], dxfattribs={"layer": " MNT "})
    msp.add_point((9, 9, 9), dxfattribs={"layer": "TOPOGRAPHY"})
    d = Drawing.open(save_doc(doc, tmp_path / "blanks.dxf"))
    assert d.points(["topo"]).tolist() == [[1.0, 2.0, 3.0]]
    assert len(d.faces(["MNT"])) == 1
    assert d.erase_layer("mnt") == 1 and d.faces() == []


def test_a_record_of_no_known_type_is_skipped_not_a_crash(tmp_path):
    # Found by the property tests: an entity with an empty type has no layer.
    path = tmp_path / "odd.dxf"
    path.write_bytes(b"0\nSECTION\n2\nENTITIES\n0\n\n0\nPOINT\n8\nTOPO\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n")
    d = Drawing.open(path)
    assert [layer.name for layer in d.layers() if layer.name == "TOPO"] == ["TOPO"]
    assert d.points(["topo"]).tolist() == [[1.0, 2.0, 3.0]]
    assert d.erase_layer("TOPO") == 1
