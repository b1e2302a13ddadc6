# Generated from src/indicators/table.toml by tools/gen; do not edit.
"""The indicator functions, one per indicator of the table, in its order: their signatures, type
overloads and docstrings. Each hands its arguments straight to its extension function, which
computes on numpy arrays itself and passes anything else to _calling.call; _examples.py holds the
examples appended to each docstring."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Dict, Union, overload

import numpy as np
import numpy.typing as npt

from . import _core
from ._calling import Output, SeriesLike

if TYPE_CHECKING:
    import pandas
else:
    from ._calling import pandas  # imported on first use

#: What an input may be: a numpy array, anything numpy makes one of, or a pandas Series.
Input = Union[npt.ArrayLike, SeriesLike]

__all__ = [
    "cmo",
    "dynamic_cycle_cmo",
    "demark",
    "mobility",
    "reactivity",
    "redundant_haar",
    "rwi_high",
    "rwi_low",
]


@overload
def cmo(series: npt.NDArray[Any], *, period: int, raw: bool = ..., strict: bool = ...) -> npt.NDArray[np.float64]: ...


@overload
def cmo(series: SeriesLike, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def cmo(series: npt.ArrayLike, *, period: int, raw: bool = ..., strict: bool = ...) -> npt.NDArray[np.float64]: ...


def cmo(series: Input, *, period: int, raw: bool = False, strict: bool = False) -> Output:
    """Chande momentum oscillator.

    Chande momentum oscillator of `series` over `period` one-bar moves, from -100 (only falls)
    to 100 (only rises). Slots 0 .. period-1 are warm-up.

    Parameters
    ----------
    series : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the column ``close``.
    period : int
        One-bar moves in the window (1 to ``len(series) - 1``); default in `indicators`: 14.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period`` bars) instead of NaN.
    strict : bool, default False
        Let the library refuse a series too short for the call (``len(series) <= period``)
        instead of returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``cmo_<period>``. Warm-up bars (the first ``period`` bars) are
        NaN. An empty input gives an empty result, a series too short for the call all NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_cmo(series, period, raw, strict)
    return result


@overload
def dynamic_cycle_cmo(
    series: npt.NDArray[Any], cycles: npt.NDArray[Any], *, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def dynamic_cycle_cmo(series: SeriesLike, cycles: Input, *, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def dynamic_cycle_cmo(series: Input, cycles: SeriesLike, *, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def dynamic_cycle_cmo(
    series: npt.ArrayLike, cycles: npt.ArrayLike, *, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def dynamic_cycle_cmo(series: Input, cycles: Input, *, raw: bool = False, strict: bool = False) -> Output:
    """CMO whose window is half a per-bar cycle.

    Chande momentum oscillator whose window at bar i holds cycles[i] / 2 moves (truncated; a
    half cycle of 1 counts as 2), from -100 to 100. Bars whose window reaches back before bar 0
    are warm-up, wherever they fall. A cycle of -1, 0 or 1 fails the whole call, bars already
    written included; a negative size returns without writing or logging anything.

    Parameters
    ----------
    series : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the column ``close``.
    cycles : array_like of int or pandas.Series
        One whole number per bar, each at least 2; `indicators` gives every bar 20 unless told
        otherwise.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (each bar whose
        window reaches before bar 0) instead of NaN.
    strict : bool, default False
        No series is too short for this call, so this changes nothing; taken like every
        function's.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``dynamic_cycle_cmo``. Warm-up bars (each bar whose window
        reaches before bar 0) are NaN. An empty input gives an empty result, a series too short
        for the call all NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers (whole numbers where it should).
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_dCycleCmo(series, cycles, raw, strict)
    return result


@overload
def demark(
    high: npt.NDArray[Any], low: npt.NDArray[Any], *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def demark(high: SeriesLike, low: Input, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def demark(high: Input, low: SeriesLike, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def demark(
    high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def demark(high: Input, low: Input, *, period: int, raw: bool = False, strict: bool = False) -> Output:
    """DeMark oscillator.

    DeMark oscillator: the rises of `high` over `period` one-bar moves as a share of those rises
    plus the falls of `low`, from 0 (only falls) to 100 (only rises). Slots 0 .. period-1 are
    warm-up.

    Parameters
    ----------
    high, low : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the columns ``high``,
        ``low``.
    period : int
        One-bar moves in the window (1 to ``len(high) - 1``); default in `indicators`: 14.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period`` bars) instead of NaN.
    strict : bool, default False
        Let the library refuse a series too short for the call (``len(high) <= period``) instead
        of returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``demark_<period>``. Warm-up bars (the first ``period`` bars) are
        NaN. An empty input gives an empty result, a series too short for the call all NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_demark(high, low, period, raw, strict)
    return result


@overload
def mobility(
    high: npt.NDArray[Any], low: npt.NDArray[Any], close: npt.NDArray[Any], *, period: int, resolution: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def mobility(
    high: SeriesLike, low: Input, close: Input, *, period: int, resolution: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def mobility(
    high: Input, low: SeriesLike, close: Input, *, period: int, resolution: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def mobility(
    high: Input, low: Input, close: SeriesLike, *, period: int, resolution: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def mobility(
    high: npt.ArrayLike, low: npt.ArrayLike, close: npt.ArrayLike, *, period: int, resolution: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def mobility(
    high: Input, low: Input, close: Input, *, period: int, resolution: int, raw: bool = False, strict: bool = False
) -> Output:
    """Mobility Oscillator.

    Mobility Oscillator: each bar's price is spread evenly from its low to its high, the last
    `period` bars are binned into `resolution` equal bins between their lowest low and highest
    high, and the close's bin probability is set against the most probable bin's: 100 x (1 -
    p_close / p_peak), positive when the close lies above the middle of that bin, negative
    below, from -100 to 100. Slots 0 .. period-2 are warm-up; a series shorter than `period`
    gets only warm-up markers. A call also fails at the first bar whose window is flat or holds
    a high below its low, whose top bin boundary rounds below the highest high, or whose close
    lies outside the window's bins (a NaN close included).

    Parameters
    ----------
    high, low, close : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the columns ``high``,
        ``low``, ``close``.
    period : int
        Bars in the window (at least 5); default in `indicators`: 10.
    resolution : int
        Price bins (at least 3); default in `indicators`: 20.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period - 1`` bars) instead of NaN.
    strict : bool, default False
        No series is too short for this call, so this changes nothing; taken like every
        function's.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``mobility_<period>_<resolution>``. Warm-up bars (the first
        ``period - 1`` bars) are NaN. An empty input gives an empty result, a series too short
        for the call all NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_mo(high, low, close, period, resolution, raw, strict)
    return result


@overload
def reactivity(
    high: npt.NDArray[Any], low: npt.NDArray[Any], third: npt.NDArray[Any], *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def reactivity(
    high: SeriesLike, low: Input, third: Input, *, period: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def reactivity(
    high: Input, low: SeriesLike, third: Input, *, period: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def reactivity(
    high: Input, low: Input, third: SeriesLike, *, period: int, raw: bool = ..., strict: bool = ...
) -> pandas.Series: ...


@overload
def reactivity(
    high: npt.ArrayLike, low: npt.ArrayLike, third: npt.ArrayLike, *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def reactivity(
    high: Input, low: Input, third: Input, *, period: int, raw: bool = False, strict: bool = False
) -> Output:
    """Reactivity.

    Reactivity: the change of the bar midpoint (high + low) / 2 since `period` bars before,
    times the bar's share of the window's summed high-low range, divided by `third` at the bar
    relative to its mean over the window of `period` bars. Slots 0 .. period-1 are warm-up.

    Parameters
    ----------
    high, low, third : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the columns ``high``,
        ``low``, ``volume``.
    period : int
        Bars in the window (1 to ``len(high) - 1``); default in `indicators`: 14.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period`` bars) instead of NaN.
    strict : bool, default False
        Let the library refuse a series too short for the call (``len(high) <= period``) instead
        of returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``reactivity_<period>``. Warm-up bars (the first ``period`` bars)
        are NaN. An empty input gives an empty result, a series too short for the call all NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_reactivity(high, low, third, period, raw, strict)
    return result


@overload
def redundant_haar(
    series: npt.NDArray[Any], *, scale: int, levels: int, strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def redundant_haar(series: SeriesLike, *, scale: int, levels: int, strict: bool = ...) -> pandas.Series: ...


@overload
def redundant_haar(
    series: npt.ArrayLike, *, scale: int, levels: int, strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def redundant_haar(series: Input, *, scale: int, levels: int, strict: bool = False) -> Output:
    """Redundant Haar transform, one scale.

    One scale of a causal, undecimated Haar decomposition of `series` in `levels` averaging
    passes; pass k averages each bar with the bar 2^k earlier, or with bar 0 when there is none.
    `scale` 0 .. levels-1 returns the detail that pass removed; `scale` == levels the smooth
    after the last pass. The details and that smooth add up to the series, within rounding. No
    warm-up: every slot gets a value.

    Parameters
    ----------
    series : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the column ``close``.
    scale : int
        The detail of that pass, or at levels the smooth left after the last pass (0 to
        `levels`); default in `indicators`: 4.
    levels : int
        Averaging passes, with lags 1, 2, 4, ... (1 to 16); default in `indicators`: 4.
    strict : bool, default False
        Let the library refuse a series too short for the call (fewer than 4 bars) instead of
        returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``redundant_haar_<scale>_<levels>``. Every bar has a value: there
        is no warm-up. An empty input gives an empty result, a series too short for the call all
        NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_redunhaar(series, scale, levels, False, strict)
    return result


@overload
def rwi_high(
    high: npt.NDArray[Any], low: npt.NDArray[Any], *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def rwi_high(high: SeriesLike, low: Input, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def rwi_high(high: Input, low: SeriesLike, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def rwi_high(
    high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def rwi_high(high: Input, low: Input, *, period: int, raw: bool = False, strict: bool = False) -> Output:
    """Random walk index of the highs.

    Random walk index of the highs: how far `high` stands above the lowest low of the last
    `period` bars, in units of their average high-low range times sqrt(period). Slots 0 ..
    period-2 are warm-up.

    Parameters
    ----------
    high, low : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the columns ``high``,
        ``low``.
    period : int
        Bars in the window (1 to ``len(high) - 1``); default in `indicators`: 14.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period - 1`` bars) instead of NaN.
    strict : bool, default False
        Let the library refuse a series too short for the call (``len(high) <= period``) instead
        of returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``rwi_high_<period>``. Warm-up bars (the first ``period - 1``
        bars) are NaN. An empty input gives an empty result, a series too short for the call all
        NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_rwihi(high, low, period, raw, strict)
    return result


@overload
def rwi_low(
    high: npt.NDArray[Any], low: npt.NDArray[Any], *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


@overload
def rwi_low(high: SeriesLike, low: Input, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def rwi_low(high: Input, low: SeriesLike, *, period: int, raw: bool = ..., strict: bool = ...) -> pandas.Series: ...


@overload
def rwi_low(
    high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = ..., strict: bool = ...
) -> npt.NDArray[np.float64]: ...


def rwi_low(high: Input, low: Input, *, period: int, raw: bool = False, strict: bool = False) -> Output:
    """Random walk index of the lows.

    Random walk index of the lows: how far `low` stands below the highest high of the last
    `period` bars, in the same units as kq_rwihi. Slots 0 .. period-2 are warm-up.

    Parameters
    ----------
    high, low : array_like or pandas.Series
        One real number per bar, element 0 the oldest; `indicators` reads the columns ``high``,
        ``low``.
    period : int
        Bars in the window (1 to ``len(high) - 1``); default in `indicators`: 14.
    raw : bool, default False
        Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it (the first
        ``period - 1`` bars) instead of NaN.
    strict : bool, default False
        Let the library refuse a series too short for the call (``len(high) <= period``) instead
        of returning all NaN.

    Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series when
        an input is one, named ``rwi_low_<period>``. Warm-up bars (the first ``period - 1``
        bars) are NaN. An empty input gives an empty result, a series too short for the call all
        NaN.

    Raises
    ------
    KqIndsError
        The library refused the call; ``message`` is its reason as the library words it,
        ``export`` the export's name, ``parameters`` the call's parameters.
    ValueError
        A parameter outside its range, inputs that are not one-dimensional or differ in length,
        or Series on different indexes; nothing is called.
    TypeError
        A parameter that is not an int (a bool or a str), or an input that does not hold real
        numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    """
    result: Output = _core.kq_rwilo(high, low, period, raw, strict)
    return result


# By export name, in the table's order.
FUNCTIONS: Dict[str, Callable[..., Output]] = {
    "kq_cmo": cmo,
    "kq_dCycleCmo": dynamic_cycle_cmo,
    "kq_demark": demark,
    "kq_mo": mobility,
    "kq_reactivity": reactivity,
    "kq_redunhaar": redundant_haar,
    "kq_rwihi": rwi_high,
    "kq_rwilo": rwi_low,
}
