"""Ctrl-C stops a long call: KeyboardInterrupt while the core is still part way through the
series, and a long call that is not interrupted gives the exports' bits."""

import os
import signal
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from conftest import direct_call, same_doubles

import kq_inds

CHILD = """
import sys, threading, numpy as np, kq_inds
size = 2_000_000
series = np.cumsum(np.random.default_rng(3).normal(0, 1, size)) + 1000
cycles = np.full(size, 4000, dtype=np.int32)  # 2000 moves a bar: seconds of work
out = np.full(size, -1.0)

def watch():
    while out[0] == -1.0:  # the core writes bar 0's marker first
        pass
    print("inside", flush=True)

threading.Thread(target=watch, daemon=True).start()
try:
    kq_inds._core.kq_dCycleCmo(series, cycles, True, False, out)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", "last bar unwritten" if out[-1] == -1.0 else "last bar written", flush=True)
"""


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")
def test_ctrl_c_interrupts_a_long_call_part_way():
    environment = dict(os.environ, PYTHONPATH=str(Path(kq_inds.__file__).parents[1]))
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True, env=environment)
    try:
        assert child.stdout.readline().strip() == "inside"
        child.send_signal(signal.SIGINT)
        output, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    assert output.strip() == "interrupted last bar unwritten"


def random_bars(size, seed):
    rng = np.random.default_rng(seed)
    close = 100 * np.exp(np.cumsum(rng.normal(0, 0.01, size)))
    spread = np.abs(rng.normal(0, 0.005, (2, size)))
    return close * (1 + spread[0]), close * (1 - spread[1]), close, rng.lognormal(10, 0.5, size)


def test_long_calls_that_can_be_interrupted_give_the_exports_bits():
    high, low, close, volume = random_bars(150_000, 5)
    cycles = (10 + np.arange(len(close)) % 31).astype(np.int32)
    cases = [
        ("kq_cmo", kq_inds.cmo, (close,), {"period": 14}),
        ("kq_dCycleCmo", kq_inds.dynamic_cycle_cmo, (close, cycles), {}),
        ("kq_demark", kq_inds.demark, (high, low), {"period": 30}),
        ("kq_mo", kq_inds.mobility, (high, low, close), {"period": 10, "resolution": 20}),
        ("kq_reactivity", kq_inds.reactivity, (high, low, volume), {"period": 14}),
        ("kq_redunhaar", kq_inds.redundant_haar, (close,), {"scale": 2, "levels": 4}),
        ("kq_rwihi", kq_inds.rwi_high, (high, low), {"period": 14}),
        ("kq_rwilo", kq_inds.rwi_low, (high, low), {"period": 14}),
    ]
    for export, function, inputs, parameters in cases:
        expected, log = direct_call(export, inputs, list(parameters.values()))
        assert log is None, export
        assert same_doubles(function(*inputs, **parameters, **({"raw": True} if export != "kq_redunhaar" else {})),
                            expected), export
