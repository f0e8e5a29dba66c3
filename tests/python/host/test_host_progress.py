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
