#!/usr/bin/python3
"""Symbols per second of kq_inds.indicators (every indicator over one symbol's bars) over the
universe of examples/many_symbols.py, bars made beforehand, on a thread pool of 1, 2, 4 and 8
threads; the best of a few rounds.

    PYTHONPATH=build/release/bindings/python bench/many_symbols_bench.py [--bars 2520]
"""

import argparse
import os
import platform
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
import many_symbols  # noqa: E402

import kq_inds  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--symbols", type=int, default=1000)
    parser.add_argument("--bars", type=int, default=2520, help="bars of each synthetic symbol")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", default="1,2,4,8")
    args = parser.parse_args()

    universe = many_symbols.universe(args.symbols, args.bars)
    bars = [symbol.bars if symbol.bars is not None else many_symbols.random_walk(symbol.seed, symbol.size)
            for symbol in universe]
    kq_inds.indicators(bars[0])  # a first call, outside the timing
    print(f"kq_inds {kq_inds.__version__}, {len(bars)} symbols of {args.bars} bars (2 bundled), "
          f"{os.cpu_count()} CPUs, Python {platform.python_version()}")
    print("| threads | symbols/s | against 1 thread |")
    print("|---:|---:|---:|")
    single = None
    for threads in map(int, args.threads.split(",")):
        best = 0.0
        for _ in range(args.rounds):
            start = time.perf_counter()
            with ThreadPoolExecutor(max_workers=threads) as pool:
                for _ in pool.map(kq_inds.indicators, bars):
                    pass
            best = max(best, len(bars) / (time.perf_counter() - start))
        single = single or best
        print(f"| {threads} | {best:.0f} | {best / single:.2f}x |")

if __name__ == "__main__":
    main()
