"""A call the library refuses raises KqIndsError with its message; the decision rests on the
output alone, so it holds for repeated failures, stale log files and concurrent calls."""

import os
import threading

import numpy as np
import pytest
from conftest import load_bars, log_line, require, same_doubles

import kq_inds

CLOSE = load_bars("msft.csv")["close"]

# export, function, inputs, parameters, the library's message.
REFUSALS = [
    ("kq_cmo", kq_inds.cmo, ([1.0] * 10,), {"period": 10}, "CMO::Period is too large for array size"),
    ("kq_cmo", kq_inds.cmo, ([],), {"period": 3}, "CMO::Passed in Array Size OR CMO Period is Zero"),
    ("kq_cmo", kq_inds.cmo, ([1.0] * 10,), {"period": -1}, "CMO::Positive Momentum Array Memory Allocation Failure"),
    # Refused at the last bar: the values already written are zeroed too.
    ("kq_dCycleCmo", kq_inds.dynamic_cycle_cmo, ([10, 11, 10, 12], [4, 4, 4, 1]), {},
     "DCYCLE_CMO::Computed Period is Zero"),
    ("kq_demark", kq_inds.demark, ([1.0] * 5, [1.0] * 5), {"period": 0},
     "TDREI::Passed in Array Size OR CMO Period is Zero"),
    ("kq_mo", kq_inds.mobility, ([2.0] * 9, [1.0] * 9, [1.5] * 9), {"period": 4, "resolution": 20},
     "Mobility Oscillator::Period is too snall"),
    ("kq_mo", kq_inds.mobility, ([], [], []), {"period": 10, "resolution": 2},
     "Mobility Oscillator::Resolution specified is too small"),
    ("kq_mo", kq_inds.mobility,
     ([101, 102, 103, 102, 104, 103, 102, 104], [100, 100, 101, 102, 102, 101, 101, 103], [100.0] * 7 + [99.0]),
     {"period": 8, "resolution": 4}, "Mobility Oscillator::Lower Bound exceeded in get_bin_value"),
    ("kq_reactivity", kq_inds.reactivity, ([2.0] * 4, [1.0] * 4, [1.0] * 4), {"period": 4},
     "REACTIVITY::Period is too large for array size"),
    ("kq_redunhaar", kq_inds.redundant_haar, ([1.0, 2.0, 3.0],), {"scale": 0, "levels": 1},
     "REDUNHAAR::Passed in Array Size is too small"),
    ("kq_redunhaar", kq_inds.redundant_haar, ([0.0] * 8,), {"scale": 3, "levels": 2},
     "REDUNHAAR::Passed in Scale Required out of range"),
    ("kq_rwihi", kq_inds.rwi_high, ([2.0] * 4, [1.0] * 4), {"period": 4}, "RWIHI::Period is too large for array size"),
    ("kq_rwilo", kq_inds.rwi_low, ([2.0] * 4, [1.0] * 4), {"period": 0},
     "RWILO::Passed in Array Size OR CMO Period is Zero"),
]


@pytest.mark.parametrize("export, function, inputs, parameters, message", REFUSALS,
                         ids=[case[4] for case in REFUSALS])
def test_a_refusal_raises_with_the_librarys_message(export, function, inputs, parameters, message):
    require(export)
    for _ in range(3):  # the same refusal again at once still raises
        with pytest.raises(kq_inds.KqIndsError) as refusal:
            function(*inputs, **parameters)
        assert str(refusal.value) == refusal.value.message == message
        assert refusal.value.export == export
        assert log_line() == message + "\n"  # left for anyone who reads the log


def test_a_stale_log_does_not_turn_a_success_into_a_failure():
    with pytest.raises(kq_inds.KqIndsError):
        kq_inds.cmo(CLOSE, period=len(CLOSE))
    before = os.stat("kq_inds.txt")
    out = kq_inds.cmo(CLOSE, period=14)
    assert np.isfinite(out[14:]).all()
    after = os.stat("kq_inds.txt")
    assert (after.st_mtime_ns, after.st_size) == (before.st_mtime_ns, before.st_size)


def test_a_refusal_without_a_log_file_still_raises():
    os.mkdir("kq_inds.txt")  # the library cannot open it, even as root
    with pytest.raises(kq_inds.KqIndsError) as refusal:
        kq_inds.cmo(CLOSE, period=0)
    assert refusal.value.message is None
    assert "kq_cmo refused the call" in str(refusal.value)


def test_a_flat_series_is_a_success_of_zeros_even_right_after_a_refusal():
    require("kq_redunhaar")
    with pytest.raises(kq_inds.KqIndsError):
        kq_inds.redundant_haar([5.0] * 8, scale=0, levels=0)
    for scale in (0, 1):
        assert same_doubles(kq_inds.redundant_haar([5.0] * 8, scale=scale, levels=2), [0.0] * 8)
    assert same_doubles(kq_inds.redundant_haar([0.0] * 8, scale=2, levels=2), [0.0] * 8)
    assert log_line() == "REDUNHAAR::Passed in Resolution Level out of range\n"


def test_an_empty_series_is_a_success_for_the_mobility_oscillator():
    require("kq_mo")
    assert kq_inds.mobility([], [], [], period=10, resolution=20).shape == (0,)
    assert log_line() is None


def test_concurrent_calls_get_their_own_results():
    expected = kq_inds.cmo(CLOSE, period=14)
    failures = []

    def work(index):
        for _ in range(200):
            if index % 2:
                try:
                    kq_inds.cmo(CLOSE, period=len(CLOSE))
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
