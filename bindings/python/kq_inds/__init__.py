"""The kq_inds indicators in Python: the library's own numbers, as numpy arrays or pandas objects.

Every function takes its input series (one-dimensional array-likes of real numbers, element 0
the oldest bar, all of one length) and its integer parameters as keywords, calls the library's
core through the compiled extension module kq_inds._core and returns a new float64 array with
one value per bar, or a ``pandas.Series`` on the input's index when an input is one. Warm-up
bars are NaN, or NO_VALUE (3.4e38) as the library writes them with ``raw=True``. `indicators`
computes all of them over a DataFrame of bars.

A call the library refuses raises KqIndsError (a ValueError) with the library's own message;
no file is written or read. Series of different lengths raise ValueError before anything is
called. The library runs without the GIL, so threads compute in parallel.
"""

from __future__ import annotations

import importlib.util
import string
import textwrap
from typing import TYPE_CHECKING, Any, Dict, List, NamedTuple, Tuple

import numpy as np
import numpy.typing as npt

from ._errors import KqIndsError  # before the extension module, which raises it

try:
    from . import _core
except ImportError:
    if importlib.util.find_spec(f"{__name__}._core") is not None:
        raise
    raise ImportError(f"{__path__[0]} has no extension module: install the package (pip install .), or "
                      "import a build's (PYTHONPATH=<build>/bindings/python)") from None
from . import _functions
from ._calling import CALLS, arguments
from ._examples import EXAMPLES
from ._functions import *  # noqa: F401,F403  (one function per indicator of the table)
from ._version import __version__

if TYPE_CHECKING:
    import pandas

NO_VALUE: float = _core.NO_VALUE

__all__ = ["__version__", "NO_VALUE", "KqIndsError", "indicators"]
__all__ += _functions.__all__

for _function in _functions.FUNCTIONS.values():
    # python -OO strips docstrings; an indicator new to the table may have no examples yet.
    if _function.__doc__ is not None and _function.__name__ in EXAMPLES:
        _function.__doc__ += "\n    Examples\n    --------" + EXAMPLES[_function.__name__]


def _overrides() -> Dict[str, Tuple[str, str, int]]:
    """{override: (export, the parameter or int series it sets, its default)}, in table order."""
    found = {}
    for indicator in _core.indicators():
        function = _functions.FUNCTIONS[indicator.export_name].__name__
        for item in indicator.inputs:
            if item.element == "integer":
                # One value for every bar, named as the table names it (`cycle` for `cycles`).
                found[f"{function}_{item.constant_name}"] = (indicator.export_name, item.name, item.constant)
        for parameter in indicator.parameters:
            found[f"{function}_{parameter.name}"] = (
                indicator.export_name, parameter.name, parameter.default)
    return found


_OVERRIDES = _overrides()


class _Column(NamedTuple):
    """How `indicators` computes one indicator: its export, each input's bar column ("" for an int
    series given one value for every bar) and name, and its parameters' names."""

    export: str
    inputs: Tuple[Tuple[str, str], ...]
    parameters: Tuple[str, ...]


_COLUMNS = [_Column(indicator.export_name, tuple((item.column, item.name) for item in indicator.inputs),
                    tuple(parameter.name for parameter in indicator.parameters)) for indicator in _core.indicators()]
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
    """Every indicator of the library over a DataFrame of bars, at the kq tool's defaults.

    Parameters
    ----------
    bars : pandas.DataFrame
        One row per bar, the oldest first, with the columns the indicators read (``high``,
        ``low``, ``close``, ``volume``; found by name, ASCII case ignored; other columns are
        ignored).
    **overrides : int
        A parameter other than its default, named ``<function>_<parameter>``; an int series
        gets one value for every bar, named as the table names that value
        (``dynamic_cycle_cmo_cycle``). Each with its default:
        {overrides}.

    Returns
    -------
    pandas.DataFrame
        On the index of `bars`, one float64 column per indicator in the library's order, named
        after its export as ``kq all`` names it (``kq_cmo``, ``kq_dCycleCmo``, ...). Warm-up
        bars are NaN.

    Raises
    ------
    TypeError
        `bars` is not a DataFrame, or an override names no parameter.
    KeyError
        A column the indicators read is missing.
    ValueError
        Two columns have the same name but for ASCII case.
    KqIndsError
        The library refused a call; its ``message`` is the library's own.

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
    unknown = sorted(set(overrides) - set(_OVERRIDES))
    if unknown:
        raise TypeError(f"indicators() got unexpected keyword arguments {unknown}; known: {sorted(_OVERRIDES)}")
    chosen: Dict[Tuple[str, str], Any] = {(export, name): default for export, name, default in _OVERRIDES.values()}
    for override, value in overrides.items():
        export, name, _ = _OVERRIDES[override]
        chosen[export, name] = value

    values: Dict[str, npt.NDArray[Any]] = {}

    def read(name: str) -> npt.NDArray[Any]:  # each column once
        if name not in values:
            values[name] = _find_column(bars, name)
        return values[name]

    # Column-major, so that each indicator writes its own column in place and the block is the
    # one pandas keeps: no copy of the results.
    table = np.empty((len(bars), len(_COLUMNS)), order="F")
    for position, column in enumerate(_COLUMNS):
        inputs: List[Any] = [read(source) if source else np.full(len(bars), chosen[column.export, name])
                             for source, name in column.inputs]
        parameters = [chosen[column.export, name] for name in column.parameters]
        call = CALLS[column.export]
        call.function(*arguments(call, inputs, parameters), out=table[:, position])
    return pandas.DataFrame(table, index=bars.index, columns=[column.export for column in _COLUMNS], copy=False)


if indicators.__doc__ is not None:
    _listed = ", ".join(f"``{override}`` ({default})" for override, (_, _, default) in _OVERRIDES.items()) + "."
    indicators.__doc__ = indicators.__doc__.replace("        {overrides}.", textwrap.fill(
        _listed, 96, initial_indent=" " * 8, subsequent_indent=" " * 8, break_on_hyphens=False))
