#!/usr/bin/python3
"""What a call of the Python package costs against a bare call of the shared library, all in one
run: `cmo` (period 14) on a float64 ndarray of 500 and 1M bars next to a ctypes call of
libkq_inds.so's export with cached pointers and a preallocated output, a pandas Series call, and
8 threads on 8 independent series against one thread on the same 8. Best of several rounds.

    PYTHONPATH=build/release/bindings/python bench/python_calls_bench.py build/release/libkq_inds.so
"""

import argparse
import ctypes
import os
import platform
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd

import kq_inds

ROOT = Path(__file__).resolve().parents[1]


def best(function, repeat, rounds):
    """The fastest round's time per call, in seconds."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(repeat):
            function()
        times.append((time.perf_counter() - start) / repeat)
    return min(times)


def export(library):
    rows = [line.split() for line in (ROOT / "src" / "abi" / "export_table.txt").read_text().splitlines()]
    symbol = next(row[2] for row in rows if row and row[0].isdigit() and row[1] == "kq_cmo")
    function = ctypes.CDLL(str(library))[symbol]
    double_pointer = ctypes.POINTER(ctypes.c_double)
    function.argtypes = [double_pointer, ctypes.c_int, ctypes.c_int, double_pointer]
    function.restype = None
    return function, double_pointer


def threads_speedup(size, threads, rounds):
    """Calls per second on `threads` threads, each on a series of its own, over one thread doing
    the same calls one after another."""
    series = [np.random.default_rng(seed).normal(0, 1, size).cumsum() + 1000 for seed in range(threads)]
    calls = max(8, 16_000_000 // size)

    def work(values):
        for _ in range(calls):
            kq_inds.cmo(values, period=14)

    def serial():
        for values in series:
            work(values)

    def parallel():
        pool = [threading.Thread(target=work, args=(values,)) for values in series]
        for thread in pool:
            thread.start()
        for thread in pool:
            thread.join()

    one = best(serial, 1, rounds)
    many = best(parallel, 1, rounds)
    return one / many


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("library", type=Path, help="the shared library, libkq_inds.so")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()

    function, double_pointer = export(args.library.resolve())
    print(f"kq_inds {kq_inds.__version__}, Python {platform.python_version()}, numpy {np.__version__}, "
          f"{os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}")
    print("| call | 500 bars | 1M bars |")
    print("|---|---:|---:|")
    rows = {}
    for size in (500, 1_000_000):
        values = np.random.default_rng(1).normal(0, 1, size).cumsum() + 1000
        out = np.empty(size)
        series = pd.Series(values, index=pd.date_range("2000-01-01", periods=size, freq="min"))
        pointer, out_pointer = values.ctypes.data_as(double_pointer), out.ctypes.data_as(double_pointer)
        repeat = 20_000 if size == 500 else 20
        # Interleaved, so that a change in the machine's load falls on all of them.
        timings = {name: [] for name in ("ctypes", "ndarray", "out", "series")}
        for _ in range(3):
            timings["ctypes"].append(best(lambda: function(pointer, size, 14, out_pointer), repeat, args.rounds))
            timings["ndarray"].append(best(lambda: kq_inds.cmo(values, period=14), repeat, args.rounds))
            timings["out"].append(best(lambda: kq_inds._core.kq_cmo(values, 14, out=out), repeat, args.rounds))
            timings["series"].append(best(lambda: kq_inds.cmo(series, period=14), repeat // 10 or 1, args.rounds))
        rows[size] = {name: min(values) for name, values in timings.items()}
    labels = {"ctypes": "ctypes, cached pointers, preallocated out", "ndarray": "kq_inds.cmo(ndarray)",
              "out": "kq_inds._core.kq_cmo(ndarray, out=)", "series": "kq_inds.cmo(Series)"}
    for name, label in labels.items():
        cells = []
        for size in (500, 1_000_000):
            seconds = rows[size][name]
            ratio = seconds / rows[size]["ctypes"]
            cells.append(f"{seconds * 1e6:.2f} µs ({ratio:.2f}x)" if size == 500 else
                         f"{seconds * 1e3:.3f} ms ({ratio:.2f}x)")
        print(f"| {label} | {' | '.join(cells)} |")
    print()
    print(f"| bars per series | {args.threads} threads against 1 |")
    print("|---:|---:|")
    for size in (500, 100_000, 1_000_000):
        print(f"| {size:,} | {threads_speedup(size, args.threads, args.rounds):.2f}x |")


if __name__ == "__main__":
    main()
