"""The kq_inds indicators in Python: the native library's own numbers, as numpy arrays.

Every function takes its input series (one-dimensional array-likes of real numbers, element 0
the oldest bar, all of one length) and its integer parameters as keywords, calls the library's
export of that indicator and returns a new float64 array with one value per bar. Warm-up bars
are NaN, or NO_VALUE (3.4e38) as the library writes them with ``raw=True``.

A call the library refuses raises KqIndsError with the library's message, as it also writes it
to kq_inds.txt in the current directory. Series of different lengths raise ValueError before
anything is called.

The library is $KQ_INDS_LIBRARY, else libkq_inds.so beside this package, else the source tree's
build/release (or build/debug) build. Its export table says which functions it provides; calling
one it lacks raises MissingExport.
"""

from ._native import BINDINGS, NO_VALUE, KqIndsError, LibraryNotFound, MissingExport, call, library

for _error in (KqIndsError, LibraryNotFound, MissingExport):
    _error.__module__ = __name__  # shown as kq_inds.KqIndsError, where users find it

__all__ = [
    "NO_VALUE", "KqIndsError", "LibraryNotFound", "MissingExport", "library",
    "cmo", "dynamic_cycle_cmo", "demark", "mobility", "reactivity", "redundant_haar", "rwi_high", "rwi_low",
]


def cmo(series, *, period, raw=False):
    """Chande momentum oscillator of `series` over `period` one-bar moves, -100 (only falls) to
    100 (only rises); the first `period` bars are warm-up. Needs 1 <= period < len(series)."""
    return call(BINDINGS["kq_cmo"], (series,), (period,), raw)


def dynamic_cycle_cmo(series, cycles, *, raw=False):
    """CMO whose window at bar i is cycles[i] // 2 one-bar moves (at least 2); bars with fewer
    earlier bars than their window are warm-up, wherever they fall. `cycles` are whole numbers."""
    return call(BINDINGS["kq_dCycleCmo"], (series, cycles), (), raw)


def demark(high, low, *, period, raw=False):
    """DeMark oscillator: the share of the rises of the highs in the rises of the highs plus the
    falls of the lows over `period` one-bar moves, 0 to 100; the first `period` bars are warm-up."""
    return call(BINDINGS["kq_demark"], (high, low), (period,), raw)


def mobility(high, low, close, *, period, resolution, raw=False):
    """Mobility Oscillator: where each close lies in the price distribution of the last `period`
    bars, binned into `resolution` bins, against the peak bin, -100 to 100; the first
    `period` - 1 bars are warm-up. Needs period >= 5 and resolution >= 3."""
    return call(BINDINGS["kq_mo"], (high, low, close), (period, resolution), raw)


def reactivity(high, low, third, *, period, raw=False):
    """Reactivity: the change of the bar midpoint over `period` bars, scaled by the bar's share of
    the window's high-low range and divided by `third` relative to its window mean (`third` is
    often the volume); the first `period` bars are warm-up."""
    return call(BINDINGS["kq_reactivity"], (high, low, third), (period,), raw)


def redundant_haar(series, *, scale, levels):
    """One scale of the causal redundant Haar decomposition of `series` into `levels` averaging
    passes (1 to 16): the detail of pass `scale` for 0 <= scale < levels, the smooth after the
    last pass for scale == levels. Every bar has a value; there is no warm-up."""
    return call(BINDINGS["kq_redunhaar"], (series,), (scale, levels))


def rwi_high(high, low, *, period, raw=False):
    """Random walk index of the highs: how far each high stands above the lowest low of the last
    `period` bars, in units of their mean range times sqrt(period); the first `period` - 1 bars
    are warm-up."""
    return call(BINDINGS["kq_rwihi"], (high, low), (period,), raw)


def rwi_low(high, low, *, period, raw=False):
    """Random walk index of the lows: how far each low stands below the highest high of the last
    `period` bars, in units of their mean range times sqrt(period); the first `period` - 1 bars
    are warm-up."""
    return call(BINDINGS["kq_rwilo"], (high, low), (period,), raw)
