"""Calls run without the GIL, so threads compute in parallel, give the bits of serial calls, and
each refusal carries its own call's message."""

import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from conftest import REFUSALS, load_bars, same_doubles

import kq_inds
from kq_inds import _core

THREADS = 8


def test_threads_give_the_bits_of_serial_calls():
    bars = load_bars("ttrc.csv")
    calls = [
        (kq_inds.cmo, (bars["close"],), {"period": period}) for period in (3, 14, 50)
    ] + [
        (kq_inds.mobility, (bars["high"], bars["low"], bars["close"]), {"period": period, "resolution": 20})
        for period in (10, 30)
    ] + [
        (kq_inds.reactivity, (bars["high"], bars["low"], bars["volume"]), {"period": 14}),
        (kq_inds.rwi_high, (bars["high"], bars["low"]), {"period": 14}),
    ]
    serial = [function(*inputs, **parameters) for function, inputs, parameters in calls]
    with ThreadPoolExecutor(max_workers=THREADS) as pool:
        threaded = list(pool.map(lambda call: call[0](*call[1], **call[2]), calls * THREADS))
    for index, out in enumerate(threaded):
        assert same_doubles(out, serial[index % len(calls)])


def test_refusals_on_eight_threads_each_carry_their_own_message():
    calls_per_thread = 2000
    start = threading.Barrier(THREADS)
    wrong = [[] for _ in range(THREADS)]
    refused = [0] * THREADS

    def work(thread):
        start.wait()
        # Each thread goes through the refusals from a place of its own, so that at any moment
        # the threads are refused by different indicators with different messages.
        for call in range(calls_per_thread):
            export, function, inputs, parameters, message = REFUSALS[(thread + call) % len(REFUSALS)]
            try:
                function(*inputs, **parameters)
                wrong[thread].append(f"{message}: no refusal")
            except kq_inds.KqIndsError as refusal:
                refused[thread] += 1
                if (refusal.message, str(refusal), refusal.export) != (message, message, export):
                    wrong[thread].append(f"{message}: got {refusal.export} {refusal.message!r}")

    threads = [threading.Thread(target=work, args=(thread,)) for thread in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [len(w) for w in wrong] == [0] * THREADS, [w[:3] for w in wrong]
    assert refused == [calls_per_thread] * THREADS


def test_a_call_runs_on_another_thread_while_one_is_in_the_library():
    # A long call writes its output bar by bar into a buffer this thread can see. Seeing its first
    # slot written, then making a whole call of its own, then seeing its last slot not yet written
    # puts this thread's call inside the long one, which is only possible if that one let go of
    # the GIL. No clock is read: an attempt in which this thread never ran during the long call
    # proves nothing, and the next one is tried.
    size = 300_000
    series = np.linspace(100.0, 200.0, size)
    cycles = np.full(size, 200, dtype=np.int32)
    unwritten = -1.0  # the oscillator lies between -100 and 100
    small = np.array([10.0, 11, 10, 10, 12, 11])
    for _ in range(20):
        out = np.full(size, unwritten)
        long_call = threading.Thread(target=_core.kq_dCycleCmo, args=(series, cycles), kwargs={"raw": True, "out": out})
        long_call.start()
        inside = False
        while long_call.is_alive() and not inside:
            if out[0] != unwritten:
                kq_inds.cmo(small, period=2)
                inside = out[-1] == unwritten
        long_call.join()
        assert out[-1] != unwritten
        if inside:
            return
    raise AssertionError("no call ran while the long call was in the library, in 20 attempts")
