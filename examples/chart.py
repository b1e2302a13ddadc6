#!/usr/bin/python3
"""Draws the bundled Microsoft daily bars (data/msft.csv) with every indicator of kq_inds in a
panel below them, warm-up bars shaded.

    PYTHONPATH=build/release/bindings/python /usr/bin/python3 examples/chart.py [output.png]
"""

import argparse
import csv
from pathlib import Path
from typing import NamedTuple

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import kq_inds  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]


def load_bars(path):
    with open(path, newline="") as file:
        rows = list(csv.DictReader(file))
    bars = {column: np.array([float(row[column]) for row in rows]) for column in ("high", "low", "close", "volume")}
    bars["date"] = np.array([row["date"] for row in rows], dtype="datetime64[D]")
    return bars


def illustrative_cycles(size):
    # The library takes the cycle length of every bar from the caller; these swing from 14 to
    # 42 bars and back, for the picture only.
    return np.round(28 + 14 * np.sin(np.arange(size) * 2 * np.pi / 120)).astype(np.int32)


class Panel(NamedTuple):
    title: str
    lines: list  # (label, a call giving the raw output, colour)
    guides: tuple = ()


def panels(bars):
    high, low, close, volume = bars["high"], bars["low"], bars["close"], bars["volume"]
    cycles = illustrative_cycles(len(close))
    return [
        Panel("CMO, period 14",
              [("CMO", lambda: kq_inds.cmo(close, period=14, raw=True), "C0")], (-50, 0, 50)),
        Panel("Dynamic-cycle CMO, cycles of 14 to 42 bars",
              [("dynamic-cycle CMO", lambda: kq_inds.dynamic_cycle_cmo(close, cycles, raw=True), "C1")], (-50, 0, 50)),
        Panel("DeMark oscillator, period 14",
              [("DeMark", lambda: kq_inds.demark(high, low, period=14, raw=True), "C2")], (30, 50, 70)),
        Panel("Mobility Oscillator, period 10, resolution 20",
              [("Mobility", lambda: kq_inds.mobility(high, low, close, period=10, resolution=20, raw=True), "C3")],
              (0,)),
        Panel("Reactivity, period 10, volume as the third series",
              [("reactivity", lambda: kq_inds.reactivity(high, low, volume, period=10, raw=True), "C4")], (0,)),
        Panel("Random walk index, period 14",
              [("of the highs", lambda: kq_inds.rwi_high(high, low, period=14, raw=True), "C2"),
               ("of the lows", lambda: kq_inds.rwi_low(high, low, period=14, raw=True), "C3")], (1,)),
        Panel("Redundant Haar transform, 4 levels: details of scales 2 and 3",
              [("scale 2", lambda: kq_inds.redundant_haar(close, scale=2, levels=4), "C5"),
               ("scale 3", lambda: kq_inds.redundant_haar(close, scale=3, levels=4), "C6")], (0,)),
    ]


def draw_price(axis, bars):
    axis.vlines(bars["date"], bars["low"], bars["high"], color="0.55", linewidth=1, label="high to low")
    axis.plot(bars["date"], bars["close"], color="black", linewidth=1, label="close")
    smooth = kq_inds.redundant_haar(bars["close"], scale=4, levels=4)
    axis.plot(bars["date"], smooth, color="C5", linewidth=1.2, label="Haar smooth, 4 levels")
    axis.set_title("Microsoft (MSFT) daily bars, 2000-09-27 to 2001-09-27", loc="left", fontsize=10)
    axis.set_ylabel("USD")
    axis.legend(loc="upper right", fontsize=8, ncols=3)


def shade_warm_up(axis, dates, warm_up):
    """Shades every run of warm-up bars, wherever it lies."""
    edges = np.flatnonzero(np.diff(np.concatenate(([0], warm_up.astype(int), [0]))))
    for start, end in zip(edges[::2], edges[1::2]):
        axis.axvspan(dates[start], dates[min(end, len(dates) - 1)], color="0.9", linewidth=0)
    if len(edges):
        axis.text(dates[edges[0]], 0.04, " warm-up", transform=axis.get_xaxis_transform(), fontsize=7,
                  color="0.4")


def draw_panel(axis, dates, panel):
    axis.set_title(panel.title, loc="left", fontsize=9)
    warm_up = np.zeros(len(dates), dtype=bool)
    for label, compute, colour in panel.lines:
        try:
            values = compute()
        except kq_inds.KqIndsError as refusal:
            axis.text(0.5, 0.5, f"refused: {refusal}", transform=axis.transAxes, ha="center", color="C3")
            continue
        warm_up |= values == kq_inds.NO_VALUE
        axis.plot(dates, np.where(values == kq_inds.NO_VALUE, np.nan, values), color=colour, linewidth=1,
                  label=label)
    shade_warm_up(axis, dates, warm_up)
    for guide in panel.guides:
        axis.axhline(guide, color="0.75", linewidth=0.6, zorder=0)
    if len(panel.lines) > 1:
        axis.legend(loc="upper right", fontsize=8, ncols=len(panel.lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=ROOT / "docs" / "chart.png", type=Path)
    output = parser.parse_args().output

    bars = load_bars(ROOT / "data" / "msft.csv")
    present = panels(bars)
    figure, axes = plt.subplots(1 + len(present), 1, sharex=True, figsize=(11, 2.6 + 1.7 * len(present)),
                                height_ratios=[2.2] + [1] * len(present), layout="constrained")
    axes = np.atleast_1d(axes)
    draw_price(axes[0], bars)
    for axis, panel in zip(axes[1:], present):
        draw_panel(axis, bars["date"], panel)
    axes[-1].set_xlim(bars["date"][0], bars["date"][-1])

    output.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(output, dpi=100, metadata={"Software": None})
    print(output)


if __name__ == "__main__":
    main()
