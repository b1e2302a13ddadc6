"""A call the library refuses raises KqIndsError, a ValueError, with the library's own message,
the export and the parameters; nothing is written to or read from the host's log file, so the
message stays with its call. Arguments the table's ranges rule out are refused before any call,
in Python's terms, and a series too short for its parameters gives all NaN unless strict."""

import pickle
import threading
from pathlib import Path

import numpy as np
import pytest
from conftest import LOG_FILE, REFUSALS, load_bars, same_doubles

import kq_inds

CLOSE = load_bars("msft.csv")["close"]


@pytest.mark.parametrize("export, function, inputs, parameters, message", REFUSALS,
                         ids=[case[4] for case in REFUSALS])
def test_a_refusal_raises_with_the_librarys_message(export, function, inputs, parameters, message):
    for _ in range(3):  # the same refusal again at once still raises
        with pytest.raises(ValueError) as refusal:
            function(*inputs, **parameters)
        assert type(refusal.value) is kq_inds.KqIndsError
        assert str(refusal.value) == refusal.value.message == message
        assert refusal.value.export == export
        assert refusal.value.parameters == {name: value for name, value in parameters.items() if name != "strict"}


def test_a_log_file_left_in_the_directory_is_neither_read_nor_written():
    Path(LOG_FILE).write_text("RWIHI::Period is too large for array size\n")
    with pytest.raises(kq_inds.KqIndsError, match="^CMO::Period is too large for array size$"):
        kq_inds.cmo(CLOSE, period=len(CLOSE), strict=True)
    assert np.isfinite(kq_inds.cmo(CLOSE, period=14)[14:]).all()
    assert Path(LOG_FILE).read_text() == "RWIHI::Period is too large for array size\n"
    Path(LOG_FILE).unlink()


def test_a_refusal_survives_pickling_whole():
    with pytest.raises(kq_inds.KqIndsError) as refusal:
        kq_inds.demark([1.0, 2.0], [1.0, 2.0], period=2, strict=True)
    copy = pickle.loads(pickle.dumps(refusal.value))
    assert type(copy) is kq_inds.KqIndsError
    assert (copy.export, copy.message, str(copy), copy.parameters) == (
        "kq_demark", "TDREI::Period is too large for array size", "TDREI::Period is too large for array size",
        {"period": 2})


def test_a_flat_series_is_a_success_of_zeros_even_right_after_a_refusal():
    with pytest.raises(kq_inds.KqIndsError, match="Array Size is too small"):
        kq_inds.redundant_haar([5.0] * 3, scale=0, levels=2, strict=True)
    for scale in (0, 1):
        assert same_doubles(kq_inds.redundant_haar([5.0] * 8, scale=scale, levels=2), [0.0] * 8)
    assert same_doubles(kq_inds.redundant_haar([0.0] * 8, scale=2, levels=2), [0.0] * 8)


# function, inputs of one bar, parameters; each called on empty inputs too.
EVERY_FUNCTION = [
    (kq_inds.cmo, ([1.0],), {"period": 14}),
    (kq_inds.dynamic_cycle_cmo, ([1.0], [20]), {}),
    (kq_inds.demark, ([1.0], [1.0]), {"period": 14}),
    (kq_inds.mobility, ([2.0], [1.0], [1.5]), {"period": 10, "resolution": 20}),
    (kq_inds.reactivity, ([2.0], [1.0], [1.0]), {"period": 14}),
    (kq_inds.redundant_haar, ([1.0],), {"scale": 4, "levels": 4}),
    (kq_inds.rwi_high, ([2.0], [1.0]), {"period": 14}),
    (kq_inds.rwi_low, ([2.0], [1.0]), {"period": 14}),
]


@pytest.mark.parametrize("function, inputs, parameters", EVERY_FUNCTION, ids=[c[0].__name__ for c in EVERY_FUNCTION])
def test_empty_gives_empty_and_short_gives_nan(function, inputs, parameters):
    for strict in (False, True):
        empty = function(*([] for _ in inputs), **parameters, strict=strict)
        assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)
    short = function(*inputs, **parameters)
    assert short.shape == (1,) and np.isnan(short).all()


def test_a_short_ticker_does_not_stop_a_groupby_transform():
    import pandas as pd

    bars = pd.DataFrame({"ticker": ["A"] * 30 + ["B"] * 5, "close": np.r_[CLOSE[:30], CLOSE[:5]]})
    out = bars.groupby("ticker")["close"].transform(kq_inds.cmo, period=14)
    assert same_doubles(out[:30], kq_inds.cmo(CLOSE[:30], period=14))
    assert out[30:].isna().all()


# function, inputs, parameters, the error's type and message.
ARGUMENT_ERRORS = [
    (kq_inds.cmo, (CLOSE,), {"period": -1}, ValueError,
     "cmo() argument 'period' must be an int from 1 to len(series) - 1, got -1"),
    (kq_inds.cmo, (CLOSE,), {"period": 0, "strict": True}, ValueError,
     "argument 'period' must be an int from 1 to len(series) - 1, got 0"),
    (kq_inds.cmo, (CLOSE,), {"period": True}, TypeError, "argument 'period' must be an int, not bool"),
    (kq_inds.cmo, (CLOSE,), {"period": "14"}, TypeError, "argument 'period' must be an int, not str"),
    (kq_inds.cmo, (CLOSE,), {"period": 14.0}, TypeError, "argument 'period' must be an int, not float"),
    (kq_inds.cmo, (CLOSE,), {"period": 14, "raw": "yes"}, TypeError, "raw must be True or False, not str"),
    (kq_inds.mobility, ([2.0] * 9, [1.0] * 9, [1.5] * 9), {"period": 4, "resolution": 20}, ValueError,
     "argument 'period' must be an int of at least 5, got 4"),
    (kq_inds.mobility, ([], [], []), {"period": 10, "resolution": 2}, ValueError,
     "argument 'resolution' must be an int of at least 3, got 2"),
    (kq_inds.redundant_haar, ([0.0] * 8,), {"scale": 3, "levels": 2}, ValueError,
     "argument 'scale' must be an int from 0 to levels (2), got 3"),
    (kq_inds.redundant_haar, ([0.0] * 8,), {"scale": 0, "levels": 17}, ValueError,
     "argument 'levels' must be an int from 1 to 16, got 17"),
    (kq_inds.rwi_low, ([2.0] * 4, [1.0] * 4), {"period": 0}, ValueError,
     "argument 'period' must be an int from 1 to len(high) - 1, got 0"),
    (kq_inds.demark, (np.ones(3), np.ones(3)), {"period": np.int64(-2)}, ValueError,
     "argument 'period' must be an int from 1 to len(high) - 1, got -2"),
]


@pytest.mark.parametrize("function, inputs, parameters, error, message", ARGUMENT_ERRORS,
                         ids=[case[4] for case in ARGUMENT_ERRORS])
def test_arguments_out_of_the_tables_ranges_are_refused_in_pythons_terms(function, inputs, parameters, error, message):
    with pytest.raises(error) as refusal:
        function(*inputs, **parameters)
    assert type(refusal.value) is error and message in str(refusal.value)


def test_concurrent_calls_get_their_own_results():
    expected = kq_inds.cmo(CLOSE, period=14)
    failures = []

    def work(index):
        for _ in range(200):
            if index % 2:
                try:
                    kq_inds.cmo(CLOSE, period=len(CLOSE), strict=True)
                    failures.append("no refusal")
                except kq_inds.KqIndsError:
                    pass
            elif not same_doubles(kq_inds.cmo(CLOSE, period=14), expected):
                failures.append("wrong values")

    threads = [threading.Thread(target=work, args=(index,)) for index in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
