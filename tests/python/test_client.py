import time

import numpy as np
import pytest

import vexmont

E_UNEXPECTED = 0x8000FFFF


def test_two_objects_and_two_clients_share_the_exchange_arrays(eng):
    other = vexmont.CreateObject("vexmont6.vxmt6")
    pts = np.array([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    eng.AXPoints = pts
    np.testing.assert_array_equal(other.AXPoints, pts)
    other.AXData = ["drawing", 2]
    assert eng.AXData == ["drawing", 2]


@pytest.mark.parametrize("code", ["abc", "", "1.5"])
def test_codes_that_are_not_numbers_raise_unexpected(eng, code):
    with pytest.raises(vexmont.ComError) as info:
        eng.lance(code)
    assert info.value.hresult == E_UNEXPECTED
    assert "command number" in info.value.description


@pytest.mark.parametrize("code", ["0", "5", "9998"])
def test_codes_outside_the_tables_succeed(eng, code):
    eng.lance(code)
    assert eng.resultat == 0


def test_values_keep_their_kind_across_the_boundary(eng):
    cases = [
        ([1.5, 2.5, 3.0], np.ndarray),
        (np.arange(6, dtype=np.float64), np.ndarray),
        ((1.0, 2, 3.5), np.ndarray),
        (["a", "b"], list),
        ([1, 2, 3], list),
        (["MNT", 0, 1], list),
    ]
    for value, kind in cases:
        eng.AXCalques = value
        back = eng.AXCalques
        assert isinstance(back, kind), value
        assert list(back) == list(value)
    for scalar in [7, 2.25, "texte", True, None]:
        eng.AXData = scalar
        assert eng.AXData == scalar


def test_a_value_the_store_cannot_hold_is_refused_and_nothing_changes(eng):
    eng.AXData = [1.0, 2.0]
    with pytest.raises(vexmont.ComError) as info:
        eng.AXData = np.zeros((2, 3))
    assert info.value.hresult == E_UNEXPECTED
    assert "one-dimensional" in info.value.description
    np.testing.assert_array_equal(eng.AXData, [1.0, 2.0])
    with pytest.raises(TypeError):
        eng.AXData = {"a": 1}
    np.testing.assert_array_equal(eng.AXData, [1.0, 2.0])


def test_resultat_is_read_only(eng):
    with pytest.raises(AttributeError):
        eng.resultat = 3


def test_unknown_members_are_attribute_errors(eng):
    with pytest.raises(AttributeError):
        eng.Points


def test_missing_command_is_not_reported_as_success(eng):
    eng.AXPoints = [0.0, 0.0, 0.0]
    try:
        eng.lance("999")
    except vexmont.ComError:
        pytest.fail("an unknown code must open nothing and succeed")
    with pytest.raises(vexmont.ComError) as info:
        eng.lance("311")
    assert info.value.hresult in (0x80004001, E_UNEXPECTED)


def test_progress_codes(eng):
    eng.AXData = [2.5]
    eng.lance("1000")
    eng.lance("1002")
    eng.lance("1002")
    eng.AXData = None
    with pytest.raises(vexmont.ComError):
        eng.lance("1000")


def test_unregistered_progid_tells_the_user_what_to_do():
    with pytest.raises(vexmont.ComError) as info:
        vexmont.CreateObject("vexmont6.nothing")
    assert "vxregsvr" in info.value.description


def test_three_million_doubles_travel_as_one_array(eng):
    big = np.random.default_rng(1).random(3_000_000)
    t0 = time.perf_counter()
    eng.AXPoints = big
    back = eng.AXPoints
    elapsed = time.perf_counter() - t0
    assert back.dtype == np.float64 and back.shape == big.shape
    np.testing.assert_array_equal(back, big)
    print(f"put + get of 1M points: {elapsed * 1000:.1f} ms")
