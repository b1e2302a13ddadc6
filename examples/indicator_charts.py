#!/usr/bin/python3
"""Draws one chart per indicator for its reference page: the bundled Microsoft daily bars
(data/msft.csv) with the indicator below them, for two parameter choices side by side, warm-up
bars shaded.

    PYTHONPATH=build/release/bindings/python /usr/bin/python3 examples/indicator_charts.py [folder]   # docs/img by default
"""

import argparse
from pathlib import Path
from typing import NamedTuple

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import kq_inds  # noqa: E402
from chart import ROOT, illustrative_cycles, load_bars, shade_warm_up  # noqa: E402


class Choice(NamedTuple):
    label: str
    compute: object  # bars -> the raw output
    over_price: bool = False  # in price units: drawn over the bars as well


class Chart(NamedTuple):
    export: str
    title: str
    choices: tuple
    guides: tuple = ()


def charts():
    def on_close(function, **parameters):
        return lambda bars: function(bars["close"], raw=True, **parameters)

    def on_bars(function, **parameters):
        return lambda bars: function(bars["high"], bars["low"], raw=True, **parameters)

    def mobility(**parameters):
        return lambda bars: kq_inds.mobility(bars["high"], bars["low"], bars["close"], raw=True, **parameters)

    def reactivity(period):
        return lambda bars: kq_inds.reactivity(bars["high"], bars["low"], bars["volume"], period=period, raw=True)

    def haar(**parameters):
        return lambda bars: kq_inds.redundant_haar(bars["close"], **parameters)

    def dynamic_cycle(cycles):
        return lambda bars: kq_inds.dynamic_cycle_cmo(bars["close"], cycles(len(bars["close"])), raw=True)

    return [
        Chart("kq_cmo", "CMO of the closes",
              (Choice("period 9", on_close(kq_inds.cmo, period=9)),
               Choice("period 28", on_close(kq_inds.cmo, period=28))), (-50, 0, 50)),
        Chart("kq_dCycleCmo", "Dynamic-cycle CMO of the closes",
              (Choice("cycle 20 at every bar", dynamic_cycle(lambda size: np.full(size, 20, dtype=np.int32))),
               Choice("cycle from 14 to 42 bars", dynamic_cycle(illustrative_cycles))), (-50, 0, 50)),
        Chart("kq_demark", "DeMark oscillator",
              (Choice("period 9", on_bars(kq_inds.demark, period=9)),
               Choice("period 28", on_bars(kq_inds.demark, period=28))), (30, 50, 70)),
        Chart("kq_mo", "Mobility Oscillator, 20 bins",
              (Choice("period 10", mobility(period=10, resolution=20)),
               Choice("period 30", mobility(period=30, resolution=20))), (0,)),
        Chart("kq_reactivity", "Reactivity, volume as the third series",
              (Choice("period 10", reactivity(10)), Choice("period 30", reactivity(30))), (0,)),
        Chart("kq_redunhaar", "Redundant Haar transform of the closes, 4 levels",
              (Choice("detail of scale 2", haar(scale=2, levels=4)),
               Choice("smooth after the last pass (scale 4)", haar(scale=4, levels=4), over_price=True)), (0,)),
        Chart("kq_rwihi", "Random walk index of the highs",
              (Choice("period 7", on_bars(kq_inds.rwi_high, period=7)),
               Choice("period 28", on_bars(kq_inds.rwi_high, period=28))), (1,)),
        Chart("kq_rwilo", "Random walk index of the lows",
              (Choice("period 7", on_bars(kq_inds.rwi_low, period=7)),
               Choice("period 28", on_bars(kq_inds.rwi_low, period=28))), (1,)),
    ]


def draw_price(axis, bars):
    axis.vlines(bars["date"], bars["low"], bars["high"], color="0.6", linewidth=1)
    axis.plot(bars["date"], bars["close"], color="black", linewidth=0.9)


def draw(chart, bars, output):
    figure, axes = plt.subplots(2, 2, sharex=True, figsize=(11, 5), height_ratios=[1.3, 1], layout="constrained")
    axes[0, 1].sharey(axes[0, 0])
    if not any(choice.over_price for choice in chart.choices):  # a detail and a smooth have other scales
        axes[1, 1].sharey(axes[1, 0])
    figure.suptitle(chart.title, x=0.01, ha="left", fontsize=11)
    dates = bars["date"]
    for column, choice in enumerate(chart.choices):
        price, below = axes[0, column], axes[1, column]
        draw_price(price, bars)
        price.set_title(f"{chart.export}: {choice.label}", loc="left", fontsize=10)
        values = choice.compute(bars)
        warm_up = values == kq_inds.NO_VALUE
        shown = np.where(warm_up, np.nan, values)
        below.plot(dates, shown, color="C0", linewidth=1)
        if choice.over_price:
            price.plot(dates, shown, color="C0", linewidth=1.2)
        shade_warm_up(below, dates, warm_up)
        for guide in () if choice.over_price else chart.guides:
            below.axhline(guide, color="0.75", linewidth=0.6, zorder=0)
        below.set_xlim(dates[0], dates[-1])
        below.tick_params(axis="x", labelsize=8, labelrotation=30)
    axes[0, 0].set_ylabel("MSFT, USD")
    axes[1, 0].set_ylabel(chart.export)
    figure.savefig(output, dpi=80, metadata={"Software": None})
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=ROOT / "docs" / "img", type=Path)
    folder = parser.parse_args().folder
    folder.mkdir(parents=True, exist_ok=True)
    bars = load_bars(ROOT / "data" / "msft.csv")
    for chart in charts():
        output = folder / f"{chart.export}.png"
        draw(chart, bars, output)
        print(output)


if __name__ == "__main__":
    main()
