"""What reaches the library: contiguous float64 (int32 for cycles) of one length that fits an
int, and parameters that fit an int; warm-up markers turned into NaN unless asked for raw."""

import numpy as np
import pytest
from conftest import NO_VALUE_BITS, load_bars, same_doubles

import kq_inds
from kq_inds import NO_VALUE, _core

CLOSE = load_bars("msft.csv")["close"]


def test_warm_up_is_nan_and_raw_keeps_the_marker():
    # Bars 3 to 5 are flat: 0 / 0 gives a NaN value, which stays NaN in both forms.
    series = [10, 11, 10, 10, 10, 10, 12]
    converted = kq_inds.cmo(series, period=2)
    raw = kq_inds.cmo(series, period=2, raw=True)
    assert same_doubles(converted, [np.nan, np.nan, 0.0, -100.0, np.nan, np.nan, 100.0])
    assert list(raw.view(np.uint64)[:2]) == [NO_VALUE_BITS] * 2
    assert same_doubles(raw[2:], converted[2:])
    assert np.isnan(raw[4]) and np.isnan(raw[5])


def test_redundant_haar_has_no_warm_up_to_convert():
    # A real value equal to the marker is kept: this export never writes the marker.
    out = kq_inds.redundant_haar([NO_VALUE] * 5, scale=1, levels=1)
    assert same_doubles(out, [NO_VALUE] * 5)


@pytest.mark.parametrize("series", [
    CLOSE[::2],                                   # a strided view
    np.asfortranarray(np.stack([CLOSE, CLOSE]))[0, ::2],
    np.round(CLOSE[::2]).astype(np.int64),        # integers
    np.round(CLOSE[::2]).astype(np.int32).tolist(),
    CLOSE[::2].astype(np.float32),
    CLOSE[::2].astype(">f8"),                     # big-endian
    tuple(CLOSE[::2]),
], ids=["strided", "column", "int64", "int-list", "float32", "big-endian", "tuple"])
def test_any_real_one_dimensional_input_is_accepted(series):
    expected = kq_inds.cmo(np.array(series, dtype=np.float64), period=14)
    assert same_doubles(kq_inds.cmo(series, period=14), expected)


def test_the_callers_arrays_are_left_alone():
    series = CLOSE.copy()
    kq_inds.cmo(series, period=14)
    assert same_doubles(series, CLOSE)


@pytest.mark.parametrize("series, error", [
    (np.ones((3, 4)), ValueError),
    (5.0, ValueError),
    (["1", "2", "3"], TypeError),
    ([1.0, None, 3.0], TypeError),
    ([1 + 1j, 2, 3], TypeError),
    ([True, False, True], TypeError),
])
def test_other_input_is_refused(series, error):
    with pytest.raises(error):
        kq_inds.cmo(series, period=1)


# Each with a period the library would refuse, so a call would raise KqIndsError.
UNEQUAL = [
    (kq_inds.dynamic_cycle_cmo, ([1.0, 2.0, 3.0], [0, 0]), {}),
    (kq_inds.demark, ([1.0, 2.0, 3.0], [1.0, 2.0]), {"period": 0}),
    (kq_inds.mobility, ([1.0, 2.0], [1.0, 2.0], [1.0]), {"period": 0, "resolution": 0}),
    (kq_inds.reactivity, ([1.0], [1.0, 2.0], [1.0, 2.0]), {"period": 0}),
    (kq_inds.rwi_high, ([1.0, 2.0], []), {"period": 0}),
    (kq_inds.rwi_low, ([1.0, 2.0], [1.0, 2.0, 3.0]), {"period": 0}),
]


@pytest.mark.parametrize("function, inputs, parameters", UNEQUAL, ids=[case[0].__name__ for case in UNEQUAL])
def test_unequal_lengths_are_refused_before_any_call(function, inputs, parameters):
    with pytest.raises(ValueError, match="same length") as refusal:
        function(*inputs, **parameters)
    assert not isinstance(refusal.value, kq_inds.KqIndsError)


def test_a_series_longer_than_an_int_is_refused_before_any_copy():
    huge = np.broadcast_to(np.float64(1.0), (2**31,))  # no memory behind it
    with pytest.raises(OverflowError):
        kq_inds.cmo(huge, period=14)
    assert same_doubles(kq_inds.cmo(np.broadcast_to(np.float64(1.0), (3,)), period=1), [np.nan] * 3)


@pytest.mark.parametrize("period, error", [(2**31, OverflowError), (-(2**31) - 1, OverflowError), (2**40, OverflowError),
                                           (14.0, TypeError), ("14", TypeError)])
def test_parameters_must_be_ints(period, error):
    with pytest.raises(error):
        kq_inds.cmo(CLOSE, period=period)


def test_parameters_at_the_ends_of_the_int_range_reach_the_library():
    for period in (2**31 - 1, -(2**31), np.int64(2**31 - 1)):
        with pytest.raises(kq_inds.KqIndsError):
            kq_inds.cmo(CLOSE, period=period)


def test_parameters_are_keywords():
    with pytest.raises(TypeError):
        kq_inds.cmo(CLOSE, 14)


@pytest.mark.parametrize("cycles", [
    [20.0] * len(CLOSE),
    np.full(len(CLOSE), 20, dtype=np.int64),
    np.full(2 * len(CLOSE), 20, dtype=np.uint8)[::2],
], ids=["whole-floats", "int64", "strided-uint8"])
def test_cycles_of_whole_numbers_are_accepted(cycles):
    expected = kq_inds.dynamic_cycle_cmo(CLOSE, np.full(len(CLOSE), 20, dtype=np.int32))
    assert same_doubles(kq_inds.dynamic_cycle_cmo(CLOSE, cycles), expected)


@pytest.mark.parametrize("cycles, error", [
    ([20.5, 20.0, 20.0], ValueError),
    ([np.nan, 20.0, 20.0], ValueError),
    ([2**31, 20, 20], OverflowError),
    ([-(2**31) - 1, 20, 20], OverflowError),
    (["20", "20", "20"], TypeError),
])
def test_other_cycles_are_refused(cycles, error):
    with pytest.raises(error):
        kq_inds.dynamic_cycle_cmo([1.0, 2.0, 3.0], cycles)


@pytest.mark.parametrize("out, match", [
    (np.full(len(CLOSE) - 1, 7.0), f"of {len(CLOSE)} elements"),  # the library would write past it
    (np.full(len(CLOSE) + 1, 7.0), f"of {len(CLOSE)} elements"),
    (np.full(2 * len(CLOSE), 7.0)[::2], "contiguous float64"),
    (np.full(len(CLOSE), 7.0, dtype=np.float32), "contiguous float64"),
    (np.full((1, len(CLOSE)), 7.0), f"of {len(CLOSE)} elements"),
], ids=["short", "long", "strided", "float32", "two-dimensional"])
def test_an_out_the_library_cannot_fill_exactly_is_refused_before_it_writes(out, match):
    before = out.copy()
    with pytest.raises(ValueError, match=match):
        _core.kq_cmo(CLOSE, 14, out=out)
    assert same_doubles(out, before)


def test_a_read_only_out_is_refused():
    out = np.full(len(CLOSE), 7.0)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="writable"):
        _core.kq_cmo(CLOSE, 14, out=out)
