"""A call the library refuses raises KqIndsError, a ValueError, with the library's own message;
nothing is written to or read from the host's log file, so the message stays with its call."""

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


def test_a_log_file_left_in_the_directory_is_neither_read_nor_written():
    Path(LOG_FILE).write_text("RWIHI::Period is too large for array size\n")
    with pytest.raises(kq_inds.KqIndsError, match="^CMO::Period is too large for array size$"):
        kq_inds.cmo(CLOSE, period=len(CLOSE))
    assert np.isfinite(kq_inds.cmo(CLOSE, period=14)[14:]).all()
    assert Path(LOG_FILE).read_text() == "RWIHI::Period is too large for array size\n"
    Path(LOG_FILE).unlink()


def test_a_refusal_survives_pickling_whole():
    with pytest.raises(kq_inds.KqIndsError) as refusal:
        kq_inds.demark([1.0, 2.0], [1.0, 2.0], period=0)
    copy = pickle.loads(pickle.dumps(refusal.value))
    assert type(copy) is kq_inds.KqIndsError
    assert (copy.export, copy.message, str(copy)) == ("kq_demark", "TDREI::Passed in Array Size OR CMO Period is Zero",
                                                      "TDREI::Passed in Array Size OR CMO Period is Zero")


def test_a_flat_series_is_a_success_of_zeros_even_right_after_a_refusal():
    with pytest.raises(kq_inds.KqIndsError, match="Resolution Level out of range"):
        kq_inds.redundant_haar([5.0] * 8, scale=0, levels=0)
    for scale in (0, 1):
        assert same_doubles(kq_inds.redundant_haar([5.0] * 8, scale=scale, levels=2), [0.0] * 8)
    assert same_doubles(kq_inds.redundant_haar([0.0] * 8, scale=2, levels=2), [0.0] * 8)


def test_an_empty_series_is_a_success_for_the_mobility_oscillator():
    assert kq_inds.mobility([], [], [], period=10, resolution=20).shape == (0,)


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
