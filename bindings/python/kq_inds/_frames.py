"""DataFrames of bars: `indicators` (every indicator, or those chosen, as columns) and the
``df.kq`` accessor, which pandas gets as soon as both it and kq_inds are imported."""

from __future__ import annotations

import importlib.abc
import importlib.machinery
import string
import sys
import textwrap
import warnings
from types import ModuleType
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

from . import _calling, _core
from ._errors import KqIndsWarning

if TYPE_CHECKING:
    import pandas


class _Column(NamedTuple):
    """How `indicators` computes one indicator: its export, kq command and function name, each
    input's bar column ("" for an int series given one value for every bar) and name, and its
    parameters' names."""

    export: str
    command: str
    inputs: Tuple[Tuple[str, str], ...]
    parameters: Tuple[str, ...]


_COLUMNS = [_Column(indicator.export_name, indicator.command,
                    tuple((item.column, item.name) for item in indicator.inputs),
                    tuple(parameter.name for parameter in indicator.parameters)) for indicator in _core.indicators()]
_ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)
# What an adjusted close may be called, ASCII case ignored.
_ADJUSTED_CLOSE = ("adj close", "adj_close", "adjclose", "adjusted close", "adjusted_close")


def _function(column: _Column) -> str:
    return _calling.CALLS[column.export].name


def _overrides() -> Dict[str, Tuple[str, str, int]]:
    """{override: (export, the parameter or int series it sets, its default)}, in table order."""
    found = {}
    for indicator in _core.indicators():
        function = _calling.CALLS[indicator.export_name].name
        for item in indicator.inputs:
            if item.element == "integer":
                # One value for every bar, named as the table names it (`cycle` for `cycles`).
                found[f"{function}_{item.constant_name}"] = (indicator.export_name, item.name, item.constant)
        for parameter in indicator.parameters:
            found[f"{function}_{parameter.name}"] = (indicator.export_name, parameter.name, parameter.default)
    return found


def _labels(bars: "pandas.DataFrame", names: Sequence[str]) -> List[Any]:
    """The labels of the columns called any of `names`, ASCII case ignored."""
    return [label for label in bars.columns if isinstance(label, str) and label.translate(_ASCII_LOWER) in names]


def _find_column(bars: "pandas.DataFrame", name: str, adjusted: bool) -> Optional[npt.NDArray[Any]]:
    """The values of the column called `name`, ASCII case ignored as the kq tool finds it (the
    adjusted close for ``close`` when `adjusted`), or None when there is none."""
    wanted: Sequence[str] = _ADJUSTED_CLOSE if adjusted and name == "close" else (name,)
    found = _labels(bars, wanted)
    if not found:
        return None
    if len(found) > 1:
        raise ValueError(f"columns {found} are all named {name!r} (ASCII case ignored)")
    values: npt.NDArray[Any] = _calling.convert(name, False, _calling._from_pandas(name, False, bars[found[0]])[0])
    return values


def _chosen(only: Optional[Iterable[str]]) -> List[_Column]:
    if only is None:
        return list(_COLUMNS)
    if isinstance(only, str):
        only = [only]
    known: Dict[str, _Column] = {}
    for column in _COLUMNS:
        for name in (column.export, column.command, _function(column)):
            known[name.lower()] = column
    wanted = []
    for name in only:
        found = known.get(str(name).lower())
        if found is None:
            raise ValueError(f"only: no indicator {name!r}; known: {sorted({_function(c) for c in _COLUMNS})} "
                             "(or their kq commands and export names)")
        if found not in wanted:
            wanted.append(found)
    return sorted(wanted, key=_COLUMNS.index)


def _time_order(bars: "pandas.DataFrame", sort: bool) -> Optional[npt.NDArray[np.intp]]:
    """The row order that puts the bars oldest first when they are not (None when they are), or
    the error that says they are not."""
    import pandas

    index = bars.index
    if len(index) < 2 or not isinstance(index, (pandas.DatetimeIndex, pandas.PeriodIndex)) or \
            index.is_monotonic_increasing:
        return None
    if not sort:
        how = "runs newest first" if index.is_monotonic_decreasing else "is not in time order"
        raise ValueError(f"the bars' index {how}; the indicators read the oldest bar first: pass sort=True "
                         "(computed oldest first, returned in the frame's order) or sort the frame")
    order: npt.NDArray[np.intp] = np.argsort(index.to_numpy(), kind="stable")
    return order


def indicators(bars: "pandas.DataFrame", only: Optional[Iterable[str]] = None, *, errors: str = "warn",
               adjusted: bool = False, sort: bool = False, **overrides: int) -> "pandas.DataFrame":
    """The library's indicators over a DataFrame of bars, at the kq tool's defaults.

    Parameters
    ----------
    bars : pandas.DataFrame
        One row per bar, the oldest first, with the columns the indicators read (``high``,
        ``low``, ``close``, ``volume``; found by name, ASCII case ignored; other columns are
        ignored).
    only : list of str, optional
        The indicators to compute, by function name, kq command or export name
        (``["cmo", "mo"]``); all of them by default, but those whose columns `bars` lacks
        (``reactivity`` without ``volume``).
    errors : {"warn", "raise"}, default "warn"
        What a refused indicator does: an all-NaN column and a `KqIndsWarning` naming the
        indicator and the library's message, or the `KqIndsError`.
    adjusted : bool, default False
        Read the close from an adjusted close column (``Adj Close``) instead of ``close``.
    sort : bool, default False
        Bars whose time index is not oldest first are computed oldest first (and returned in
        the frame's order) instead of refused.
    **overrides : int
        A parameter other than its default, named ``<function>_<parameter>``; an int series
        gets one value for every bar, named as the table names that value
        (``dynamic_cycle_cmo_cycle``). Each with its default:
        {overrides}.

    Returns
    -------
    pandas.DataFrame
        On the index of `bars`, one float64 column per indicator in the library's order, named
        as the function's Series is (``cmo_14``, ``mobility_10_20``, ``dynamic_cycle_cmo``).
        Warm-up bars are NaN, and so are all bars of a series too short for an indicator.

    Raises
    ------
    TypeError
        `bars` is not a DataFrame, or an override names no parameter.
    KeyError
        A column that an indicator named in `only` reads is missing.
    ValueError
        Two columns have the same name but for ASCII case, `only` names no indicator, a time
        index is not oldest first (without `sort`), or a parameter is outside its range.
    KqIndsError
        With ``errors="raise"``: the library refused a call; its ``message`` is the library's own.

    Examples
    --------
    >>> import numpy as np, pandas as pd, kq_inds
    >>> close = 100 + 5 * np.sin(np.arange(40) / 3)
    >>> bars = pd.DataFrame({"High": close + 1, "Low": close - 1, "Close": close, "Volume": 1e6},
    ...                     index=pd.date_range("2024-01-01", periods=40, name="date"))
    >>> table = kq_inds.indicators(bars)
    >>> list(table.columns)
    ['cmo_14', 'dynamic_cycle_cmo', 'demark_14', 'mobility_10_20', 'reactivity_14', 'redundant_haar_4_4', \
'rwi_high_14', 'rwi_low_14']
    >>> table.index.equals(bars.index), table["cmo_14"].first_valid_index().date()
    (True, datetime.date(2024, 1, 15))
    >>> kq_inds.indicators(bars, only=["cmo", "mo"], cmo_period=9).columns.tolist()
    ['cmo_9', 'mobility_10_20']
    >>> kq_inds.indicators(bars, only=["cmo"], cmo_period=9)["cmo_9"].equals(kq_inds.cmo(bars["Close"], period=9))
    True
    """
    import pandas

    if not isinstance(bars, pandas.DataFrame):
        raise TypeError(f"bars must be a pandas DataFrame, got {type(bars).__name__}")
    if errors not in ("warn", "raise"):
        raise ValueError(f"errors must be 'warn' or 'raise', got {errors!r}")
    known = _OVERRIDES
    unknown = sorted(set(overrides) - set(known))
    if unknown:
        raise TypeError(f"indicators() got unexpected keyword arguments {unknown}; known: {sorted(known)}")
    chosen: Dict[Tuple[str, str], Any] = {(export, name): default for export, name, default in known.values()}
    for override, value in overrides.items():
        export, name, _ = known[override]
        chosen[export, name] = value
    wanted = _chosen(only)
    order = _time_order(bars, sort)
    rows = bars if order is None else bars.iloc[order]

    values: Dict[str, Optional[npt.NDArray[Any]]] = {}

    def read(name: str) -> Optional[npt.NDArray[Any]]:  # each column once
        if name not in values:
            values[name] = _find_column(rows, name, adjusted)
        return values[name]

    computed = []
    for column in wanted:
        inputs: List[Any] = []
        for source, name in column.inputs:
            if not source:
                inputs.append(np.full(len(rows), chosen[column.export, name], dtype=np.int32))
                continue
            found = read(source)
            if found is None:
                if only is None:
                    break  # an indicator the bars cannot feed is left out
                wanted_name = "an adjusted close" if adjusted and source == "close" else repr(source)
                raise KeyError(f"{_function(column)} reads {wanted_name}: no such column (ASCII case ignored) "
                               f"among {list(bars.columns)}")
            inputs.append(found)
        else:
            computed.append((column, inputs, [chosen[column.export, name] for name in column.parameters]))

    # Column-major, so that each indicator writes its own column in place and the block is the
    # one pandas keeps: no copy of the results.
    table = np.empty((len(rows), len(computed)), order="F")
    names = ["_".join([_function(column), *map(str, parameters)]) for column, _, parameters in computed]
    # One call for all of them: the GIL is released once.
    outcomes = _core._compute_columns([(column.export, tuple(inputs), tuple(parameters), table[:, position])
                                       for position, (column, inputs, parameters) in enumerate(computed)])
    for position, ((column, _, _), refusal) in enumerate(zip(computed, outcomes)):
        if refusal is None:
            continue
        if errors == "raise":
            raise refusal
        table[:, position] = np.nan
        warnings.warn(KqIndsWarning(f"{_function(column)} ({column.export}): {refusal.message}"), stacklevel=2)
    if order is not None:
        table = table[np.argsort(order, kind="stable")]
    return pandas.DataFrame(table, index=bars.index, columns=names, copy=False)


_OVERRIDES: Dict[str, Tuple[str, str, int]] = {}


def _describe_overrides() -> None:
    _OVERRIDES.update(_overrides())
    if indicators.__doc__ is not None:
        listed = ", ".join(f"``{override}`` ({default})" for override, (_, _, default) in _OVERRIDES.items()) + "."
        indicators.__doc__ = indicators.__doc__.replace("        {overrides}.", textwrap.fill(
            listed, 96, initial_indent=" " * 8, subsequent_indent=" " * 8, break_on_hyphens=False))


class KqAccessor:
    """``df.kq``: the indicators over a DataFrame of bars, its columns found as `indicators`
    finds them. ``df.kq.cmo(period=14)`` is a Series on df's index, ``df.kq.indicators()`` the
    frame of `indicators`; ``append=True`` returns `df` with the result's columns added (a copy;
    `df` is left alone).

    >>> import numpy as np, pandas as pd, kq_inds
    >>> bars = pd.DataFrame({"close": 100 + np.sin(np.arange(30)), "high": 102 + np.sin(np.arange(30)),
    ...                      "low": 98 + np.sin(np.arange(30))})
    >>> bars.kq.cmo(period=14).name
    'cmo_14'
    >>> bars.kq.demark(period=5, append=True).columns.tolist()
    ['close', 'high', 'low', 'demark_5']
    >>> bars.kq.indicators(only=["cmo", "rwi_low"], append=True).columns.tolist()[3:]
    ['cmo_14', 'rwi_low_14']
    """

    def __init__(self, frame: "pandas.DataFrame") -> None:
        self._frame = frame

    def indicators(self, only: Optional[Iterable[str]] = None, *, append: bool = False, **options: Any) -> Any:
        table = indicators(self._frame, only, **options)
        return self._frame.join(table) if append else table

    def _compute(self, export: str, parameters: Dict[str, Any], append: bool, adjusted: bool, sort: bool) -> Any:
        column = next(c for c in _COLUMNS if c.export == export)
        call = _calling.CALLS[export]
        order = _time_order(self._frame, sort)
        rows = self._frame if order is None else self._frame.iloc[order]
        inputs: List[Any] = []
        for source, name in column.inputs:
            if name in parameters:  # a series of the caller's own (cycles)
                given = parameters.pop(name)
                inputs.append(given.to_numpy() if hasattr(given, "to_numpy") else np.asarray(given))
                if order is not None:
                    inputs[-1] = inputs[-1][order]
                continue
            found = _find_column(rows, source, adjusted) if source else None
            if found is None:
                raise KeyError(f"{call.name} reads {source or name!r}: no such column (ASCII case ignored) "
                               f"among {list(self._frame.columns)}; or pass {name}=")
            inputs.append(found)
        missing = [name for name in column.parameters if name not in parameters]
        if missing:
            raise TypeError(f"{call.name}() missing keyword arguments {missing}")
        raw = parameters.pop("raw", False)
        strict = parameters.pop("strict", False)
        unknown = set(parameters) - set(column.parameters)
        if unknown:
            raise TypeError(f"{call.name}() got unexpected keyword arguments {sorted(unknown)}")
        values = [parameters[name] for name in column.parameters]
        out = call.function(*inputs, *values, raw, strict)
        if order is not None:
            out = out[np.argsort(order, kind="stable")]
        import pandas

        result = pandas.Series(out, index=self._frame.index, name="_".join([call.name, *map(str, values)]))
        return self._frame.assign(**{str(result.name): result}) if append else result


def _method(export: str, name: str) -> Callable[..., Any]:
    def method(self: KqAccessor, *, append: bool = False, adjusted: bool = False, sort: bool = False,
               **parameters: Any) -> Any:
        return self._compute(export, dict(parameters), append, adjusted, sort)

    method.__name__ = method.__qualname__ = name
    method.__doc__ = (f"kq_inds.{name} over the frame's columns (as `indicators` finds them), its parameters as "
                      f"keywords; ``append=True``: the frame with the result added as a column.")
    return method


def _add_methods() -> None:
    for column in _COLUMNS:
        setattr(KqAccessor, _function(column), _method(column.export, _function(column)))


def _register(pandas: ModuleType) -> None:
    if "kq" not in getattr(pandas.DataFrame, "_accessors", set()):
        pandas.api.extensions.register_dataframe_accessor("kq")(KqAccessor)


class _AfterPandas(importlib.abc.MetaPathFinder):
    """Registers the accessor once pandas has been imported, so that kq_inds never imports it."""

    def find_spec(self, name: str, path: Any, target: Any = None) -> Optional[importlib.machinery.ModuleSpec]:
        if name != "pandas":
            return None
        # Being asked only looks: pandas may never be loaded, so the finder stays until it
        # has been executed.
        found = importlib.machinery.PathFinder.find_spec(name, path)
        loader = found.loader if found is not None else None
        if loader is None or not hasattr(loader, "exec_module"):
            return found
        run = loader.exec_module

        def exec_module(module: ModuleType) -> None:
            run(module)
            if self in sys.meta_path:
                sys.meta_path.remove(self)
            _register(module)

        setattr(loader, "exec_module", exec_module)
        return found


def register_accessor() -> None:
    """``df.kq`` for pandas: now if pandas is imported, else as soon as it is."""
    _describe_overrides()
    _add_methods()
    if "pandas" in sys.modules:
        _register(sys.modules["pandas"])
    elif not any(isinstance(finder, _AfterPandas) for finder in sys.meta_path):
        sys.meta_path.insert(0, _AfterPandas())
