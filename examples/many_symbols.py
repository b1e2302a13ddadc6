#!/usr/bin/python3
"""Every indicator over a universe of symbols: the bundled daily bars and synthetic random walks
to make up thousands, computed serially, with a thread pool and, with --dask, on a Dask cluster,
and checked to give the same bits each way.

    examples/many_symbols.py [--symbols 2000] [--threads 8]
    examples/many_symbols.py --dask [--workers 4]          # a LocalCluster on this machine
    examples/many_symbols.py --scheduler tcp://host:8786   # a running cluster (dask scheduler, dask worker)

Calls release the GIL while the library runs, so threads compute in parallel; a Dask cluster
takes the same function past one machine, its workers need only kq_inds installed. Each result
is a digest of a symbol's whole indicator table (every bit of every value, and the column names),
so runs are compared without moving the tables.
"""

from __future__ import annotations

import argparse
import hashlib
import sys
import time
from dataclasses import dataclass
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Callable, Dict, Iterable, List, Optional, Tuple

import numpy as np
import pandas as pd

import kq_inds

DATA = Path(__file__).resolve().parents[1] / "data"
BUNDLED = ("msft.csv", "ttrc.csv")


@dataclass(frozen=True)
class Symbol:
    """A symbol and how to get its bars: carried with it (bundled files, read where the run
    starts), or drawn from `seed` wherever it is computed, so that only the seed travels."""

    name: str
    bars: Optional[pd.DataFrame] = None
    seed: int = 0
    size: int = 0


class TradingDays:
    """Business days from 2000-01-03, each length made once (slow to make). Sent to a Dask worker
    with the functions that call it, it travels empty and fills up there."""

    def __init__(self) -> None:
        self.made: Dict[int, pd.DatetimeIndex] = {}

    def __call__(self, size: int) -> pd.DatetimeIndex:
        if size not in self.made:
            self.made[size] = pd.bdate_range("2000-01-03", periods=size, name="date")
        return self.made[size]

    def __reduce__(self) -> Tuple[type, Tuple[()]]:
        return TradingDays, ()


trading_days = TradingDays()


def random_walk(seed: int, size: int) -> pd.DataFrame:
    """Daily bars of a random walk: the same bars for the same seed on every machine."""
    rng = np.random.default_rng(seed)
    close = 20.0 * np.exp(np.cumsum(rng.normal(0.0, 0.02, size)))
    spread = np.abs(rng.normal(0.0, 0.01, (2, size)))
    return pd.DataFrame({"high": close * (1 + spread[0]), "low": close * (1 - spread[1]), "close": close,
                         "volume": np.round(rng.lognormal(14.0, 0.5, size))}, index=trading_days(size))


def universe(count: int, size: int) -> List[Symbol]:
    symbols = [Symbol(name.removesuffix(".csv").upper(), pd.read_csv(DATA / name, index_col="date", parse_dates=True))
               for name in BUNDLED]
    return (symbols + [Symbol(f"SYN{seed:05d}", seed=seed, size=size) for seed in range(count - len(symbols))])[:count]


def fingerprint(symbol: Symbol) -> str:
    """The digest of every indicator over the symbol's bars, or the library's refusal."""
    bars = symbol.bars if symbol.bars is not None else random_walk(symbol.seed, symbol.size)
    try:
        table = kq_inds.indicators(bars)
    except kq_inds.KqIndsError as refusal:
        return f"refused: {refusal}"
    digest = hashlib.sha256("\0".join(table.columns).encode())
    digest.update(np.ascontiguousarray(table.to_numpy()).tobytes())
    return digest.hexdigest()


def fingerprints(symbols: Iterable[Symbol]) -> List[str]:
    return [fingerprint(symbol) for symbol in symbols]


def serially(symbols: List[Symbol]) -> List[str]:
    return fingerprints(symbols)


def with_threads(symbols: List[Symbol], threads: int) -> List[str]:
    with ThreadPoolExecutor(max_workers=threads) as pool:
        return list(pool.map(fingerprint, symbols))


def on_dask(symbols: List[Symbol], scheduler: Optional[str], workers: int, batch: int = 64) -> List[str]:
    from dask.distributed import Client, LocalCluster

    cluster = None if scheduler else LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                                  dashboard_address=None)
    with Client(scheduler or cluster) as client:
        # Batches, so that a task is worth its scheduling.
        batches = [symbols[start:start + batch] for start in range(0, len(symbols), batch)]
        results = client.gather(client.map(fingerprints, batches, pure=False))
    if cluster is not None:
        cluster.close()
    return [digest for batch_result in results for digest in batch_result]


def timed(label: str, run: Callable[[], List[str]], count: int) -> List[str]:
    start = time.perf_counter()
    result = run()
    seconds = time.perf_counter() - start
    print(f"{label:<24} {seconds:8.2f} s  {count / seconds:10.0f} symbols/s")
    return result


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--symbols", type=int, default=2000, help="symbols in the universe (default 2000)")
    parser.add_argument("--bars", type=int, default=2520, help="bars of each synthetic symbol (default 2520)")
    parser.add_argument("--threads", type=int, default=8, help="threads of the pool (default 8)")
    parser.add_argument("--dask", action="store_true", help="also compute on a Dask cluster")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, tcp://HOST:PORT (implies --dask; "
                                            "default: a LocalCluster)")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the LocalCluster (default 4)")
    args = parser.parse_args(argv)
    args.dask = args.dask or bool(args.scheduler)

    symbols = universe(args.symbols, args.bars)
    print(f"{len(symbols)} symbols, kq_inds {kq_inds.__version__}")
    runs = {"serial": timed("serial", lambda: serially(symbols), len(symbols))}
    runs["threads"] = timed(f"{args.threads} threads", lambda: with_threads(symbols, args.threads), len(symbols))
    if args.dask:
        where = args.scheduler or f"LocalCluster of {args.workers}"
        runs["dask"] = timed(f"dask ({where})", lambda: on_dask(symbols, args.scheduler, args.workers),
                             len(symbols))
    refused = sum(digest.startswith("refused") for digest in runs["serial"])
    if refused:
        print(f"{refused} symbols refused by the library (the same way in every run)")
    differing = [name for name, result in runs.items() if result != runs["serial"]]
    if differing:
        print(f"results differ from the serial run: {', '.join(differing)}", file=sys.stderr)
        return 1
    print(f"{' and '.join(runs)} runs give the same bits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
