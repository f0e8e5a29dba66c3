"""The reference host under test: the installed package and command when the
engine under test is an installed tree (VX_PREFIX), else the sources in
hostdxf/ with the engine's build tree. The settings store is the session's
private one (set up by the parent conftest)."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
E_NOTIMPL = 0x80004001


def _host_layout():
    prefix = os.environ.get("VX_PREFIX")
    if prefix:
        return {"package": Path(prefix) / "lib" / "python3" / "dist-packages", "launcher": Path(prefix) / "bin" / "vexmont"}
    return {"package": ROOT / "hostdxf", "launcher": ROOT / "hostdxf" / "bin" / "vexmont"}


HOST = _host_layout()
# The test modules import the package under test directly.
sys.path.insert(0, str(HOST["package"]))


@pytest.fixture(scope="session")
def host(layout):
    os.environ["VX_REG_TOOL"] = str(layout["reg"])
    return HOST


@pytest.fixture(scope="session")
def run_vexmont(host, layout):
    """Runs the vexmont command as a user does; returns the finished process."""

    def run(*args, cwd=None):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join([str(layout["python"]), env.get("PYTHONPATH", "")])
        env["VEXMONT_UI"] = "batch"
        if os.environ.get("VX_PREFIX"):
            env.pop("VX_REG_TOOL", None)  # the installed command finds the tool beside itself
        return subprocess.run(
            ["/usr/bin/python3", str(host["launcher"]), *map(str, args)],
            capture_output=True,
            text=True,
            env=env,
            cwd=cwd,
            check=False,
        )

    return run


@pytest.fixture(scope="session")
def store(host, layout):
    from vexmont_host.settings import SettingsStore

    return SettingsStore(tool=str(layout["reg"]))


@pytest.fixture()
def session(host, store, eng):
    from vexmont_host.conversations import Session

    notes = []
    s = Session(engine=eng, settings=store, report=notes.append)
    s.notes = notes
    return s


def engine_lacks(eng, *codes):
    """The first of the step codes that the engine answers with E_NOTIMPL, or
    None. Only steps that are harmless out of turn are asked: a first step
    (111) or a release step (183)."""
    import vexmont

    for code in codes:
        try:
            eng.lance(str(code))
        except vexmont.ComError as e:
            if e.hresult & 0xFFFFFFFF == E_NOTIMPL:
                return code
    return None


@pytest.fixture()
def needs_engine(eng):
    """Skips the test when the engine in use lacks one of the codes; the
    tests also skip when a conversation meets a dialog or step the engine
    does not have yet."""

    def check(*codes):
        missing = engine_lacks(eng, *codes)
        if missing is not None:
            pytest.skip(f"the engine does not have command {missing} yet")

    return check
