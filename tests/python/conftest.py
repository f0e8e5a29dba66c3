"""Puts the engine under test in reach: the installed tree named by VX_PREFIX,
else the build tree named by VX_BUILD_DIR. Every test session gets its own
settings store, registered and filled with the installation defaults."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def _layout():
    prefix = os.environ.get("VX_PREFIX")
    if prefix:
        p = Path(prefix)
        return {
            "lib": p / "lib" / "libvxmt60.so",
            "regsvr": p / "bin" / "vxregsvr",
            "reg": p / "bin" / "vexmont-reg",
            "python": p / "lib" / "python3" / "dist-packages",
            "install": p / "share" / "vexmont6",
        }
    build = Path(os.environ.get("VX_BUILD_DIR", ROOT / "build"))
    return {
        "lib": build / "src" / "libvxmt60.so",
        "regsvr": build / "tools" / "vxregsvr",
        "reg": build / "tools" / "vexmont-reg",
        "python": build / "bindings" / "python",
        "install": build / "data",
    }


LAYOUT = _layout()
_STORE_DIR = tempfile.mkdtemp(prefix="vxpytest-")
os.environ["VEXMONT_HKCU"] = os.path.join(_STORE_DIR, "registry.db")
os.environ.setdefault("VEXMONT_UI", "batch")
sys.path.insert(0, str(LAYOUT["python"]))

if not LAYOUT["lib"].exists():
    raise pytest.UsageError(f"engine library not found at {LAYOUT['lib']}: build or install first")

subprocess.run([str(LAYOUT["regsvr"]), "/s", f"/i:{LAYOUT['install']}", str(LAYOUT["lib"])], check=True)


@pytest.fixture(scope="session")
def layout():
    return LAYOUT


@pytest.fixture()
def eng():
    import vexmont

    return vexmont.CreateObject("vexmont6.vxmt6")
