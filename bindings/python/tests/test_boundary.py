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


# Each strict where the series is too short, so a call would raise KqIndsError.
UNEQUAL = [
    (kq_inds.dynamic_cycle_cmo, ([1.0, 2.0, 3.0], [0, 0]), {}),
    (kq_inds.demark, ([1.0, 2.0, 3.0], [1.0, 2.0]), {"period": 5, "strict": True}),
    (kq_inds.mobility, ([1.0, 2.0], [1.0, 2.0], [1.0]), {"period": 5, "resolution": 3}),
    (kq_inds.reactivity, ([1.0], [1.0, 2.0], [1.0, 2.0]), {"period": 5, "strict": True}),
    (kq_inds.rwi_high, ([1.0, 2.0], []), {"period": 5, "strict": True}),
    (kq_inds.rwi_low, ([1.0, 2.0], [1.0, 2.0, 3.0]), {"period": 5, "strict": True}),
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
    assert same_doubles(kq_inds.cmo(np.broadcast_to(np.float64(1.0), (3,)), period=1), [np.nan, np.nan, np.nan])


@pytest.mark.parametrize("period, error", [(2**31, OverflowError), (-(2**31) - 1, OverflowError), (2**40, OverflowError),
                                           (14.0, TypeError), ("14", TypeError)])
def test_parameters_must_be_ints(period, error):
    with pytest.raises(error):
        kq_inds.cmo(CLOSE, period=period)


def test_parameters_at_the_ends_of_the_int_range_reach_the_checks():
    for period in (2**31 - 1, np.int64(2**31 - 1)):
        assert np.isnan(kq_inds.cmo(CLOSE, period=period)).all()
    # Once: the core asks for two windows of that many moves before its checks.
    with pytest.raises(kq_inds.KqIndsError, match="Period is too large"):
        kq_inds.cmo(CLOSE, period=np.int64(2**31 - 1), strict=True)
    with pytest.raises(ValueError, match="got -2147483648"):
        kq_inds.cmo(CLOSE, period=-(2**31))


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
    (np.full(len(CLOSE) + 1, 7.0), f"of {len(CLOSE)} elements"),
    (np.full(2 * len(CLOSE), 7.0)[::2], "contiguous float64"),
    (np.full(len(CLOSE), 7.0, dtype=np.float32), "contiguous float64"),
    (np.full((1, len(CLOSE)), 7.0), f"of {len(CLOSE)} elements"),
    (np.full(len(CLOSE), 7.0).view(np.int64), "contiguous float64"),
], ids=["long", "strided", "float32", "two-dimensional", "int64"])
def test_an_out_the_library_cannot_fill_exactly_is_refused_before_it_writes(out, match):
    before = out.copy()
    with pytest.raises(ValueError, match=match):
        _core.kq_cmo(CLOSE, 14, out=out)
    assert np.array_equal(out, before)


@pytest.mark.parametrize("size", [len(CLOSE), 3])
def test_an_out_shorter_than_the_series_is_refused_and_nothing_past_it_is_written(size):
    # The short out is the head of a longer buffer: a call that took it would write past its end.
    buffer = np.full(size + 16, 7.0)
    with pytest.raises(ValueError, match=f"of {size} elements"):
        _core.kq_cmo(CLOSE[:size], 2, False, False, buffer[:size - 1])
    with pytest.raises(ValueError, match=f"of {size} elements"):
        _core.kq_cmo(CLOSE[:size], 2, out=buffer[1:size])
    assert (buffer == 7.0).all()


def test_an_out_sharing_memory_with_an_input_is_refused():
    series = CLOSE.copy()
    with pytest.raises(ValueError, match="share memory with series"):
        _core.kq_cmo(series, 14, out=series)
    with pytest.raises(ValueError, match="share memory with high"):
        _core.kq_demark(series[:-1], series[1:] + 1, 14, out=series[1:])
    assert same_doubles(series, CLOSE)


def test_a_read_only_out_is_refused():
    out = np.full(len(CLOSE), 7.0)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="writable"):
        _core.kq_cmo(CLOSE, 14, out=out)


def test_an_out_of_the_right_length_is_filled_and_returned():
    out = np.full(len(CLOSE), 7.0)
    assert _core.kq_cmo(CLOSE, 14, out=out) is out
    assert same_doubles(out, kq_inds.cmo(CLOSE, period=14))


def test_read_only_and_nullable_inputs_are_accepted():
    import pandas as pd

    series = CLOSE.copy()
    series.flags.writeable = False
    expected = kq_inds.cmo(CLOSE, period=14)
    assert same_doubles(kq_inds.cmo(series, period=14), expected)
    with_na = pd.Series(CLOSE, dtype="Float64")
    with_na[20] = pd.NA
    nan = CLOSE.copy()
    nan[20] = np.nan
    assert same_doubles(kq_inds.cmo(with_na, period=14).to_numpy(), kq_inds.cmo(nan, period=14))
    whole = pd.Series(np.round(CLOSE), dtype="Int64")
    assert same_doubles(kq_inds.cmo(whole, period=14).to_numpy(), kq_inds.cmo(np.round(CLOSE), period=14))
    cycles = pd.Series(np.full(len(CLOSE), 20), dtype="Int64")
    assert same_doubles(kq_inds.dynamic_cycle_cmo(CLOSE, cycles), kq_inds.dynamic_cycle_cmo(CLOSE, np.full(len(CLOSE), 20)))
    cycles[3] = pd.NA
    with pytest.raises(ValueError, match="whole numbers, got NA"):
        kq_inds.dynamic_cycle_cmo(CLOSE, cycles)
