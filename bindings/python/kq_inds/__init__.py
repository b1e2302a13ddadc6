"""The kq_inds indicators in Python: the native library's own numbers, as numpy arrays or pandas
objects.

Every function takes its input series (one-dimensional array-likes of real numbers, element 0
the oldest bar, all of one length) and its integer parameters as keywords, calls the library's
export of that indicator and returns a new float64 array with one value per bar, or a
``pandas.Series`` on the input's index when an input is one. Warm-up bars are NaN, or NO_VALUE
(3.4e38) as the library writes them with ``raw=True``. `indicators` computes all of them over a
DataFrame of bars.

A call the library refuses raises KqIndsError with the library's message, as it also writes it
to kq_inds.txt in the current directory. Series of different lengths raise ValueError before
anything is called. The library runs without the GIL, so threads compute in parallel.

The library is $KQ_INDS_LIBRARY, else libkq_inds.so beside this package, else the source tree's
build/release (or build/debug) build. Its export table says which functions it provides; calling
one it lacks raises MissingExport.
"""

from __future__ import annotations

import inspect
import string
import sys
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Sequence, Tuple, TypeVar, Union

import numpy as np
import numpy.typing as npt

from ._native import BINDINGS, NO_VALUE, Binding, KqIndsError, LibraryNotFound, MissingExport, call, library
from ._version import __version__

if TYPE_CHECKING:
    import pandas

for _error in (KqIndsError, LibraryNotFound, MissingExport):
    _error.__module__ = __name__  # shown as kq_inds.KqIndsError, where users find it

__all__ = [
    "__version__", "NO_VALUE", "KqIndsError", "LibraryNotFound", "MissingExport", "library", "indicators",
    "cmo", "dynamic_cycle_cmo", "demark", "mobility", "reactivity", "redundant_haar", "rwi_high", "rwi_low",
]

#: What every function returns: numpy for numpy input, a Series when an input is a Series.
Output = Union[npt.NDArray[np.float64], "pandas.Series"]


_Function = TypeVar("_Function", bound=Callable[..., Output])


def _documented(function: _Function) -> _Function:
    # The sections every indicator shares, written once.
    if function.__doc__ is None:  # python -OO strips docstrings
        return function
    parameters = [name for name, parameter in inspect.signature(function).parameters.items()
                  if parameter.kind is inspect.Parameter.KEYWORD_ONLY and name != "raw"]
    series_name = "``" + "_".join([function.__name__, *(f"<{name}>" for name in parameters)]) + "``"
    function.__doc__ = function.__doc__.format(
        series="""series : array_like or pandas.Series
        The prices, element 0 the oldest bar.""",
        high_low="""high, low : array_like or pandas.Series
        The bars' highs and lows, element 0 the oldest bar.""",
        raw="""raw : bool, default False
        Keep the library's warm-up marker `NO_VALUE` (3.4e38) instead of NaN.""",
        sections=f"""Returns
    -------
    numpy.ndarray or pandas.Series
        A new float64 array, one value per bar; a Series on the index of the input Series
        when an input is one, named after the indicator and its parameters ({series_name}).

    Raises
    ------
    KqIndsError
        The library refused the call; its ``message`` is the library's line from kq_inds.txt.
    ValueError
        Inputs that are not one-dimensional or differ in length, or Series on different
        indexes; nothing is called.
    TypeError
        An input that does not hold real numbers.
    OverflowError
        A length or parameter that does not fit a C int.
    MissingExport
        The loaded library does not export this indicator.""")
    return function


def _pandas_index(binding: Binding, inputs: Sequence[Any]) -> Optional["pandas.Index"]:
    """The index of the Series among `inputs`, or None when there is none; a caller who never
    imported pandas cannot have passed one, so pandas stays unimported."""
    pandas = sys.modules.get("pandas")
    if pandas is None:
        return None
    indexed = [(name, value.index) for (name, _), value in zip(binding.inputs, inputs)
               if isinstance(value, pandas.Series)]
    if not indexed:
        return None
    first_name, first = indexed[0]
    for name, index in indexed[1:]:
        # Aligning them would change the bars the library sees; the caller decides how.
        if not index.equals(first):
            raise ValueError(f"{first_name} and {name} are Series on different indexes")
    return first


def _compute(function: Callable[..., Output], inputs: Tuple[Any, ...], parameters: Dict[str, int],
             raw: bool = False) -> Output:
    binding = _FUNCTIONS[function.__name__]
    index = _pandas_index(binding, inputs)
    out = call(binding, inputs, tuple(parameters[name] for name in binding.parameters), raw)
    if index is None:
        return out
    import pandas

    return pandas.Series(out, index=index, name="_".join([function.__name__, *map(str, parameters.values())]))


@_documented
def cmo(series: npt.ArrayLike, *, period: int, raw: bool = False) -> Output:
    """Chande momentum oscillator: the rises less the falls over their sum, in `period` one-bar
    moves, from -100 (only falls) to 100 (only rises).

    Parameters
    ----------
    {series}
    period : int
        One-bar moves in the window, 1 to ``len(series) - 1``; the first `period` bars are
        warm-up.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.cmo([10, 11, 10, 10, 12, 11], period=2)
    array([          nan,           nan,    0.        , -100.        ,
            100.        ,   33.33333333])
    >>> kq_inds.cmo([10, 11, 10], period=5)
    Traceback (most recent call last):
    kq_inds.KqIndsError: CMO::Period is too large for array size

    A Series comes back on its own index:

    >>> import pandas as pd
    >>> close = pd.Series([10.0, 11, 10, 10, 12], index=pd.date_range("2024-01-01", periods=5))
    >>> kq_inds.cmo(close, period=2)
    2024-01-01      NaN
    2024-01-02      NaN
    2024-01-03      0.0
    2024-01-04   -100.0
    2024-01-05    100.0
    Freq: D, Name: cmo_2, dtype: float64
    """
    return _compute(cmo, (series,), {"period": period}, raw)


@_documented
def dynamic_cycle_cmo(series: npt.ArrayLike, cycles: npt.ArrayLike, *, raw: bool = False) -> Output:
    """Chande momentum oscillator whose window at bar i is ``cycles[i] // 2`` one-bar moves (at
    least 2), from -100 to 100.

    Parameters
    ----------
    {series}
    cycles : array_like of int or pandas.Series
        The cycle length of every bar, in bars; whole numbers. Bars with fewer earlier bars
        than their window are warm-up, wherever they fall.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.dynamic_cycle_cmo([10, 11, 10, 12, 12, 11], [4, 4, 4, 6, 2, 5])
    array([  nan,   nan,    0.,   50.,  100., -100.])
    """
    return _compute(dynamic_cycle_cmo, (series, cycles), {}, raw)


@_documented
def demark(high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = False) -> Output:
    """DeMark oscillator: the rises of the highs over the rises of the highs plus the falls of
    the lows, in `period` one-bar moves, from 0 to 100.

    Parameters
    ----------
    {high_low}
    period : int
        One-bar moves in the window, 1 to ``len(high) - 1``; the first `period` bars are
        warm-up.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.demark([10, 11, 11, 12, 11], [9, 8, 9, 10, 9], period=2)
    array([ nan,  nan,  50., 100.,  50.])
    """
    return _compute(demark, (high, low), {"period": period}, raw)


@_documented
def mobility(high: npt.ArrayLike, low: npt.ArrayLike, close: npt.ArrayLike, *, period: int, resolution: int,
             raw: bool = False) -> Output:
    """Mobility Oscillator: where each close lies in the price distribution of the last `period`
    bars, binned into `resolution` bins, against the peak bin, from -100 to 100.

    Parameters
    ----------
    high, low, close : array_like or pandas.Series
        The bars, element 0 the oldest.
    period : int
        Bars in the window, at least 5; the first ``period - 1`` bars are warm-up.
    resolution : int
        Price bins, at least 3.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> high = [101, 102, 103, 102, 104, 103, 102, 104]
    >>> low = [100, 100, 101, 102, 102, 101, 101, 103]
    >>> close = [100, 100, 101, 102, 102, 101, 101, 103.5]
    >>> kq_inds.mobility(high, low, close, period=8, resolution=4)[-1]
    57.14285714285714
    """
    return _compute(mobility, (high, low, close), {"period": period, "resolution": resolution}, raw)


@_documented
def reactivity(high: npt.ArrayLike, low: npt.ArrayLike, third: npt.ArrayLike, *, period: int,
               raw: bool = False) -> Output:
    """Reactivity: the change of the bar midpoint over `period` bars, scaled by the bar's share
    of the window's high-low range and divided by `third` relative to its window mean.

    Parameters
    ----------
    {high_low}
    third : array_like or pandas.Series
        The third series, often the volume.
    period : int
        Bars in the window, 1 to ``len(high) - 1``; the first `period` bars are warm-up.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.reactivity([11, 12, 14, 13, 15], [9, 10, 11, 12, 13], [100, 200, 100, 300, 100], period=2)
    array([ nan,  nan, 2.25, 0.25, 2.  ])
    """
    return _compute(reactivity, (high, low, third), {"period": period}, raw)


@_documented
def redundant_haar(series: npt.ArrayLike, *, scale: int, levels: int) -> Output:
    """One scale of the causal redundant Haar decomposition of `series` into `levels` averaging
    passes with lags 1, 2, 4, ...: a pass's detail, or the smooth left after the last pass.

    Parameters
    ----------
    {series}
    scale : int
        0 to ``levels - 1``: the detail of that pass; `levels`: the smooth after the last.
    levels : int
        Averaging passes, 1 to 16. Every bar has a value: there is no warm-up.

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.redundant_haar([1, 2, 4, 8, 16], scale=0, levels=2)
    array([0. , 0.5, 1. , 2. , 4. ])
    >>> kq_inds.redundant_haar([1, 2, 4, 8, 16], scale=2, levels=2)
    array([1.  , 1.25, 2.  , 3.75, 7.5 ])
    """
    return _compute(redundant_haar, (series,), {"scale": scale, "levels": levels})


@_documented
def rwi_high(high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = False) -> Output:
    """Random walk index of the highs: how far each high stands above the lowest low of the last
    `period` bars, in units of their mean range times sqrt(period).

    Parameters
    ----------
    {high_low}
    period : int
        Bars in the window, 1 to ``len(high) - 1``; the first ``period - 1`` bars are warm-up.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.rwi_high([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12], period=4)
    array([       nan,        nan,        nan, 0.85714286, 1.14285714,
           1.25      ])
    """
    return _compute(rwi_high, (high, low), {"period": period}, raw)


@_documented
def rwi_low(high: npt.ArrayLike, low: npt.ArrayLike, *, period: int, raw: bool = False) -> Output:
    """Random walk index of the lows: how far each low stands below the highest high of the last
    `period` bars, in units of their mean range times sqrt(period).

    Parameters
    ----------
    {high_low}
    period : int
        Bars in the window, 1 to ``len(high) - 1``; the first ``period - 1`` bars are warm-up.
    {raw}

    {sections}

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.rwi_low([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12], period=4)
    array([       nan,        nan,        nan, 0.57142857, 0.57142857,
           0.5       ])
    """
    return _compute(rwi_low, (high, low), {"period": period}, raw)


@dataclass(frozen=True)
class _Column:
    """How `indicators` computes one export over a DataFrame: the function, the bar columns it
    reads and its parameters at the kq tool's defaults."""

    function: Callable[..., Output]
    columns: Tuple[str, ...]
    defaults: Dict[str, int]


# The kq tool's inputs and defaults, so that indicators(df) gives what `kq all` gives.
_COLUMNS = {
    "kq_cmo": _Column(cmo, ("close",), {"period": 14}),
    # One cycle length for every bar, as `kq all` gives it.
    "kq_dCycleCmo": _Column(dynamic_cycle_cmo, ("close",), {"cycle": 20}),
    "kq_demark": _Column(demark, ("high", "low"), {"period": 14}),
    "kq_mo": _Column(mobility, ("high", "low", "close"), {"period": 10, "resolution": 20}),
    "kq_reactivity": _Column(reactivity, ("high", "low", "volume"), {"period": 14}),
    "kq_redunhaar": _Column(redundant_haar, ("close",), {"scale": 4, "levels": 4}),
    "kq_rwihi": _Column(rwi_high, ("high", "low"), {"period": 14}),
    "kq_rwilo": _Column(rwi_low, ("high", "low"), {"period": 14}),
}
_FUNCTIONS = {column.function.__name__: BINDINGS[export] for export, column in _COLUMNS.items()}
_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


def _find_column(bars: "pandas.DataFrame", name: str) -> npt.NDArray[Any]:
    """The values of the column called `name`, ASCII case ignored, as the kq tool finds it."""
    found = [label for label in bars.columns if isinstance(label, str) and label.translate(_ASCII_LOWER) == name]
    if not found:
        raise KeyError(f"no column {name!r} (ASCII case ignored) among {list(bars.columns)}")
    if len(found) > 1:
        raise ValueError(f"columns {found} are all named {name!r} (ASCII case ignored)")
    values: npt.NDArray[Any] = bars[found[0]].to_numpy()
    return values


def indicators(bars: "pandas.DataFrame", **overrides: int) -> "pandas.DataFrame":
    """Every indicator the library exports over a DataFrame of bars, at the kq tool's defaults.

    Parameters
    ----------
    bars : pandas.DataFrame
        One row per bar, the oldest first, with columns ``high``, ``low``, ``close`` and
        ``volume`` (found by name, ASCII case ignored; other columns are ignored).
    **overrides : int
        A parameter other than its default, named ``<function>_<parameter>``: ``cmo_period``,
        ``dynamic_cycle_cmo_cycle`` (one cycle length for every bar), ``demark_period``,
        ``mobility_period``, ``mobility_resolution``, ``reactivity_period``,
        ``redundant_haar_scale``, ``redundant_haar_levels``, ``rwi_high_period``,
        ``rwi_low_period``. The defaults: periods 14, but 10 for ``mobility`` with 20 bins;
        cycle 20; scale 4 of 4 levels.

    Returns
    -------
    pandas.DataFrame
        On the index of `bars`, one float64 column per export in the library's export table,
        named after the export as ``kq all`` names it (``kq_cmo``, ``kq_dCycleCmo``, ...).
        Warm-up bars are NaN.

    Raises
    ------
    TypeError
        `bars` is not a DataFrame, or an override names no parameter.
    KeyError
        A column the indicators read is missing.
    ValueError
        Two columns have the same name but for ASCII case.
    KqIndsError
        The library refused a call; its ``message`` is the library's line from kq_inds.txt.

    Examples
    --------
    >>> import numpy as np, pandas as pd, kq_inds
    >>> close = 100 + 5 * np.sin(np.arange(40) / 3)
    >>> bars = pd.DataFrame({"High": close + 1, "Low": close - 1, "Close": close, "Volume": 1e6},
    ...                     index=pd.date_range("2024-01-01", periods=40, name="date"))
    >>> table = kq_inds.indicators(bars)
    >>> list(table.columns)
    ['kq_cmo', 'kq_dCycleCmo', 'kq_demark', 'kq_mo', 'kq_reactivity', 'kq_redunhaar', 'kq_rwihi', 'kq_rwilo']
    >>> table.index.equals(bars.index), table["kq_cmo"].first_valid_index().date()
    (True, datetime.date(2024, 1, 15))
    >>> faster = kq_inds.indicators(bars, cmo_period=9)["kq_cmo"]
    >>> faster.equals(kq_inds.cmo(bars["Close"], period=9).rename("kq_cmo"))
    True
    """
    import pandas

    if not isinstance(bars, pandas.DataFrame):
        raise TypeError(f"bars must be a pandas DataFrame, got {type(bars).__name__}")
    known = {f"{column.function.__name__}_{name}" for column in _COLUMNS.values() for name in column.defaults}
    unknown = sorted(set(overrides) - known)
    if unknown:
        raise TypeError(f"indicators() got unexpected keyword arguments {unknown}; known: {sorted(known)}")

    values: Dict[str, npt.NDArray[Any]] = {}

    def read(name: str) -> npt.NDArray[Any]:  # each column once
        if name not in values:
            values[name] = _find_column(bars, name)
        return values[name]

    exports = [export for export in library().table if export in _COLUMNS]
    # Column-major, so that each export writes its own column in place and the block is the
    # one pandas keeps: no copy of the results, and fewer moments holding the GIL.
    table = np.empty((len(bars), len(exports)), order="F")
    for position, export in enumerate(exports):
        column = _COLUMNS[export]
        name = column.function.__name__
        parameters = {key: overrides.get(f"{name}_{key}", value) for key, value in column.defaults.items()}
        inputs = tuple(read(input_column) for input_column in column.columns)
        if column.function is dynamic_cycle_cmo:
            inputs += (np.full(len(bars), parameters.pop("cycle"), dtype=np.int64),)
        binding = BINDINGS[export]
        call(binding, inputs, tuple(parameters[key] for key in binding.parameters), raw=True, out=table[:, position])
    # The warm-up markers turned into NaN in one pass over the block.
    warm_up = table == NO_VALUE
    warm_up[:, [not BINDINGS[export].has_warmup for export in exports]] = False
    table[warm_up] = np.nan
    return pandas.DataFrame(table, index=bars.index, columns=exports, copy=False)
