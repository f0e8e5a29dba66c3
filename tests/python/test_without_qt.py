"""The engine where Qt is not installed: copied alone into a fresh prefix
(its installation folder beside it, the Qt plug-in left out), it still runs
the triangulation and the contour lines, dialogs included, in batch mode when
Qt is asked for; and an engine whose store does not name its installation
folder finds the one beside it."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

PRODUCT = "Software\\Brenlow\\vexmont6"
PLUGIN = "libvxmt60_qt.so"

# Dialog 100 and 180 confirmed as stored, a 6 x 6 grid on a plane sloping
# 1 m per step in x, contours every metre.
CHILD = textwrap.dedent(
    """
    import sys
    import vexmont
    eng = vexmont.CreateObject("vexmont6.vxmt6")
    eng.lance("100")
    eng.lance("111")
    eng.AXPoints = [c for i in range(6) for j in range(6) for c in (float(i), float(j), float(i))]
    eng.lance("113")
    eng.AXData = [sys.argv[1]]
    eng.lance("116")
    triangles = eng.resultat
    eng.lance("180")
    eng.AXData = [1.0]
    eng.lance("181")
    lines = eng.resultat
    levels = []
    while True:
        eng.lance("182")
        if eng.resultat == 0:
            break
        levels.append(eng.AXPoints[2])
    eng.lance("183")
    # The progress window is the one modeless form: it shows without a user.
    eng.AXData = [3]
    eng.lance("1000")
    eng.lance("1002")
    maps = open("/proc/self/maps").read()
    print(triangles, lines, sorted(levels), "libQt6" in maps, "%s" in maps)
    """
    % PLUGIN
)


def make_prefix(layout, root, with_plugin):
    lib = root / "lib"
    lib.mkdir(parents=True)
    shutil.copy2(layout["lib"], lib / "libvxmt60.so")
    plugin = layout["lib"].parent / PLUGIN
    if with_plugin:
        if not plugin.exists():
            pytest.skip("this build has no Qt presenter")
        shutil.copy2(plugin, lib / PLUGIN)
    shutil.copytree(layout["install"], root / "share" / "vexmont6")
    return lib / "libvxmt60.so"


def run_child(layout, store, tmp_path, **env_extra):
    env = dict(os.environ)
    env.update({"VEXMONT_HKCU": str(store), "PYTHONPATH": str(layout["python"])})
    env.update(env_extra)
    return subprocess.run([sys.executable, "-c", CHILD, str(tmp_path / "survey.dxf")], env=env,
                          capture_output=True, text=True, timeout=300)


def register(layout, store, library, *args):
    env = dict(os.environ, VEXMONT_HKCU=str(store))
    subprocess.run([str(layout["regsvr"]), "/s", *args, str(library)], env=env, check=True)


def reg(layout, store, *args):
    return subprocess.run([str(layout["reg"]), "--store", str(store), *args], capture_output=True, text=True)


EXPECTED = "50 4 [1.0, 2.0, 3.0, 4.0]"


def test_the_engine_links_no_qt_library(layout):
    readelf = shutil.which("readelf")
    if not readelf:
        pytest.skip("readelf is not installed")
    needed = subprocess.run([readelf, "-d", str(layout["lib"])], capture_output=True, text=True, check=True).stdout
    assert "NEEDED" in needed
    assert "qt" not in needed.lower()


def test_without_the_plugin_commands_run_in_batch_when_qt_is_asked_for(layout, tmp_path):
    library = make_prefix(layout, tmp_path / "prefix", with_plugin=False)
    store = tmp_path / "registry.db"
    register(layout, store, library, "/i")
    r = run_child(layout, store, tmp_path, VEXMONT_UI="qt", QT_QPA_PLATFORM="offscreen")
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == (EXPECTED + " False False").split()
    assert "the Qt presenter cannot be loaded" in r.stderr
    assert PLUGIN in r.stderr and "batch mode" in r.stderr


def test_qt_without_a_display_runs_in_batch_instead_of_ending_the_host(layout, tmp_path):
    library = make_prefix(layout, tmp_path / "prefix", with_plugin=True)
    store = tmp_path / "registry.db"
    register(layout, store, library, "/i")
    env = {"VEXMONT_UI": "qt", "QT_QPA_PLATFORM": "", "DISPLAY": "", "WAYLAND_DISPLAY": ""}
    r = run_child(layout, store, tmp_path, **env)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == (EXPECTED + " False False").split()
    assert "needs a display" in r.stderr


def test_with_the_plugin_beside_the_engine_qt_is_loaded_on_first_use(layout, tmp_path):
    library = make_prefix(layout, tmp_path / "prefix", with_plugin=True)
    store = tmp_path / "registry.db"
    register(layout, store, library, "/i")
    # The dialogs are confirmed by batch; only the progress window meets Qt.
    r = run_child(layout, store, tmp_path, VEXMONT_UI="batch", QT_QPA_PLATFORM="offscreen")
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == (EXPECTED + " False False").split()
    script = tmp_path / "loads.py"
    script.write_text(textwrap.dedent(
        """
        import vexmont
        eng = vexmont.CreateObject("vexmont6.vxmt6")
        eng.AXData = [3]
        eng.lance("1000")
        eng.lance("1002")
        maps = open("/proc/self/maps").read()
        print("libQt6Widgets" in maps, "%s" in maps)
        """ % PLUGIN))
    env = dict(os.environ, VEXMONT_HKCU=str(store), PYTHONPATH=str(layout["python"]), VEXMONT_UI="qt",
               QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([sys.executable, str(script)], env=env, capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["True", "True"]
    assert "batch mode" not in r.stderr


def test_a_store_without_installpath_uses_the_folder_beside_the_engine(layout, tmp_path):
    library = make_prefix(layout, tmp_path / "prefix", with_plugin=False)
    store = tmp_path / "registry.db"
    register(layout, store, library, "/i")
    assert reg(layout, store, "delete", PRODUCT, "installpath").returncode == 0
    assert "installpath" not in reg(layout, store, "query", PRODUCT).stdout
    r = run_child(layout, store, tmp_path, VEXMONT_UI="batch")
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == (EXPECTED + " False False").split()

    shutil.rmtree(tmp_path / "prefix" / "share")
    r = run_child(layout, store, tmp_path, VEXMONT_UI="batch")
    assert r.returncode != 0
    assert '"installpath"' in r.stderr
    assert f"vxregsvr /i {library}" in r.stderr
