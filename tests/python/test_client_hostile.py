"""The client under hostile or careless use: many threads at once, values the
engine cannot hold, texts with NUL characters or lone surrogates. Each is a
clear ComError (or a correct result), never a crash, a cut-off text or a
pybind11 cast error."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vexmont

E_INVALIDARG = 0x80070057


THREADS_SCRIPT = textwrap.dedent(
    """
    import sys, threading, tempfile, os
    import numpy as np
    import vexmont

    folder = tempfile.mkdtemp(prefix="vxthreads-")
    failures = []

    def work(k):
        eng = vexmont.CreateObject("vexmont6.vxmt6")
        rng = np.random.default_rng(k)
        try:
            for i in range(12):
              try:
                eng.lance("111")
                eng.AXPoints = rng.random(3 * 60) * 100
                eng.lance("113")
                eng.AXPoints = np.array([1.0, 1.0, 0.0, 90.0, 90.0, 5.0])
                eng.AXData = [0]
                eng.lance("112")
                eng.AXData = [os.path.join(folder, "t%d_%d" % (k, i))]
                eng.lance("116")
                eng.resultat
                eng.AXPoints
                eng.AXCalques = ["MNT", 0, 0]
                eng.lance("0")
              except vexmont.ComError:
                pass  # the threads share one engine: a step may find another's run
        except Exception as exc:  # anything but a ComError is a fault
            failures.append(repr(exc))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("failures:", failures)
    sys.exit(1 if failures else 0)
    """
)


def test_eight_threads_share_the_engine_without_crashing(layout, tmp_path):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(layout["python"]), env.get("PYTHONPATH", "")])
    env["VEXMONT_UI"] = "batch"
    proc = subprocess.run([sys.executable, "-c", THREADS_SCRIPT], env=env, capture_output=True, text=True,
                          timeout=600, check=False, cwd=tmp_path)
    assert proc.returncode == 0, (proc.returncode, proc.stdout[-2000:], proc.stderr[-4000:])


def _refused(eng, name, value, words):
    with pytest.raises(vexmont.ComError) as info:
        setattr(eng, name, value)
    assert info.value.hresult == E_INVALIDARG
    assert words in info.value.description, info.value.description


def test_self_referencing_and_deep_values_are_refused_and_nothing_changes(eng):
    eng.AXPoints = [1.0, 2.0, 3.0]
    looped = [1.0]
    looped.append(looped)
    deep = [1.0]
    for _ in range(20000):
        deep = [deep]
    for value in (looped, deep, [[[1.0]]], [[np.array([1.0])]]):
        _refused(eng, "AXPoints", value, "nested")
    np.testing.assert_array_equal(eng.AXPoints, [1.0, 2.0, 3.0])
    # One level of nesting still travels.
    eng.AXData = [["a", 1], [2.5]]
    assert eng.AXData == [["a", 1], [2.5]] or list(map(list, eng.AXData)) == [["a", 1], [2.5]]


@pytest.mark.parametrize(
    "value",
    [
        "/tmp/drawing.dxf\x00",
        ["/tmp/drawing.dxf\x00"],
        ["ok", "a\x00b"],
        ["MNT", 0, "x\x00"],
    ],
)
def test_texts_with_nul_are_refused_not_cut(eng, value):
    eng.AXData = ["before"]
    _refused(eng, "AXData", value, "NUL")
    assert eng.AXData == ["before"]


def test_a_command_code_with_nul_is_refused(eng):
    eng.lance("0")
    with pytest.raises(vexmont.ComError) as info:
        eng.lance("111\x00garbage")
    assert "NUL" in info.value.description


def test_a_member_name_with_nul_is_not_another_member(eng):
    eng.AXData = [1.0]
    with pytest.raises(AttributeError):
        getattr(eng, "AXPoints\x00junk")
    assert not hasattr(eng, "AXData\x00")
    with pytest.raises(AttributeError):
        setattr(eng, "AXData\x00junk", [2.0])
    assert list(eng.AXData) == [1.0]


@pytest.mark.parametrize(
    "value, words",
    [
        ("\ud800", "surrogate"),
        (["a", "\udcff"], "surrogate"),
        ([1, "\ud800"], "surrogate"),
        (2**63, "too large"),
        (-(2**63) - 1, "too large"),
        ([2**64], "too large"),
        ([1.5, 2**70], "too large"),
        ([1, "x", 2**63], "too large"),
    ],
)
def test_values_that_cannot_be_converted_are_com_errors(eng, value, words):
    eng.AXData = [7]
    _refused(eng, "AXData", value, words)
    assert eng.AXData == [7]


def test_large_integers_that_fit_still_travel(eng):
    eng.AXData = 2**62
    assert eng.AXData == float(2**62)
    eng.AXData = [2**40, 1]
    assert list(eng.AXData) == [float(2**40), 1.0]
