"""Calls run without the GIL, so threads compute in parallel, and give the bits of serial calls."""

import os
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest
from conftest import load_bars, require, same_doubles

import kq_inds

# A refused call writes kq_inds.txt; when that is a FIFO, the library blocks inside the call until
# a reader opens it. The reader is this thread, which can only run while the GIL is free, so the
# call either releases it or never returns.
# The caller keeps the GIL from its signal to the call (a long switch interval, and the library
# loaded before, as loading it lets go of the GIL), so the reader comes second.
BLOCKED_CALL = textwrap.dedent("""
    import os, sys, threading, kq_inds
    kq_inds.cmo([1.0, 2.0], period=1)
    os.mkfifo("kq_inds.txt")
    sys.setswitchinterval(5)
    calling = threading.Event()
    refusal = []
    def refused():
        calling.set()
        try:
            kq_inds.cmo([1.0, 2.0], period=5)
        except kq_inds.KqIndsError as error:
            refusal.append(error)
    caller = threading.Thread(target=refused)
    caller.start()
    calling.wait()
    with open("kq_inds.txt") as log:
        print(log.read(), end="")
    caller.join()
    print(refusal[0].message)
""")


def test_a_call_releases_the_gil_while_the_library_runs(tmp_path):
    environment = dict(os.environ, PYTHONPATH=str(Path(kq_inds.__file__).parents[1]))
    try:
        result = subprocess.run([sys.executable, "-c", BLOCKED_CALL], cwd=tmp_path, env=environment,
                                capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the call held the GIL while the library waited for this thread")
    assert result.returncode == 0, result.stderr
    # The library's line reached the reader; the FIFO is no file the binding reads a message from.
    assert result.stdout == "CMO::Period is too large for array size\nNone\n"


def test_threads_give_the_bits_of_serial_calls():
    require("kq_mo")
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
    with ThreadPoolExecutor(max_workers=8) as pool:
        threaded = list(pool.map(lambda call: call[0](*call[1], **call[2]), calls * 8))
    for index, out in enumerate(threaded):
        assert same_doubles(out, serial[index % len(calls)])
