"""Progress on stderr: only on a terminal, never with --quiet, and only for
what lasts."""

import io

import pytest

from vexmont_host import cli, progress


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.fixture(autouse=True)
def _reset():
    yield
    progress.set_quiet(None)


@pytest.mark.parametrize("bars", [True, False])
def test_a_stage_that_lasts_is_shown_on_a_terminal_only(monkeypatch, bars):
    monkeypatch.setattr(progress, "DELAY", 0.0)
    if not bars:
        monkeypatch.setattr(progress, "_tqdm", None)
    for stream, shown in ((Terminal(), True), (io.StringIO(), False)):
        with progress.counting("contours at 5", total=3, stream=stream) as bar:
            for _ in range(3):
                bar.update()
        assert ("contours at 5" in stream.getvalue()) == shown


def test_a_short_stage_and_quiet_say_nothing(monkeypatch):
    monkeypatch.setattr(progress, "_tqdm", None)
    stream = Terminal()
    with progress.counting("reading", stream=stream) as bar:
        bar.update()
    assert stream.getvalue() == ""
    monkeypatch.setattr(progress, "DELAY", 0.0)
    progress.set_quiet(True)
    assert not progress.enabled(Terminal())
    progress.set_quiet(None)
    monkeypatch.setenv("VEXMONT_QUIET", "1")
    assert not progress.enabled(Terminal())
    monkeypatch.setenv("VEXMONT_QUIET", "0")
    assert progress.enabled(Terminal())


def test_quiet_is_taken_before_or_after_the_command(monkeypatch):
    seen = {}
    monkeypatch.setitem(cli.COMMANDS, "settings", lambda args: seen.update(quiet=progress._quiet, section=args.section))
    assert cli.main(["settings", "courbes", "--quiet"]) == 0 and seen == {"quiet": True, "section": "courbes"}
    assert cli.main(["-q", "settings"]) == 0 and seen["quiet"] is True
    assert cli.main(["settings"]) == 0 and seen["quiet"] is False


def _slope(tmp_path):
    from host_helpers import new_doc, save_doc

    doc, msp = new_doc()
    for i in range(4):
        for j in range(4):
            p = lambda x, y: (x, y, x)  # noqa: E731
            a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
            msp.add_3dface([a, b, c, c], dxfattribs={"layer": "GROUND"})
            msp.add_3dface([a, c, d, d], dxfattribs={"layer": "GROUND"})
    return save_doc(doc, tmp_path / "slope.dxf")


@pytest.mark.parametrize("bars", [True, False])
def test_a_command_on_a_terminal_shows_its_stages_and_with_quiet_none(monkeypatch, tmp_path, store, needs_engine,
                                                                       bars):
    """The volume command, as one of the long ones: reading, the engine's
    step and saving are each shown (every stage is taken as lasting)."""
    from vexmont_host.settings import PRODUCT_KEY

    needs_engine("157")
    for name, value in dict(calque1="GROUND", crecol="1", calquecol="ZONES", effcalqcol="1", crelig="0").items():
        store.write(PRODUCT_KEY + "\\volumes", name, value)
    monkeypatch.setattr(progress, "DELAY", 0.0)
    if not bars:
        monkeypatch.setattr(progress, "_tqdm", None)
    monkeypatch.setenv("VEXMONT_UI", "batch")
    drawing = _slope(tmp_path)
    stages = ["reading the drawing", "computing the volumes", "saving the drawing"]
    for quiet in (False, True):
        terminal = Terminal()
        monkeypatch.setattr("sys.stderr", terminal)
        argv = ["volume", str(drawing), "--batch", "--plane", "2"] + (["--quiet"] if quiet else [])
        assert cli.main(argv) == 0
        shown = terminal.getvalue()
        for stage in stages:
            assert (stage in shown) != quiet, (quiet, shown)
