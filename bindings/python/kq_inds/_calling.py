"""What the extension module hands over when an input is not a usable numpy array: lists, pandas
objects (their index comes back on a Series), nullable dtypes (NA as NaN), other dtypes and
layouts. Everything is converted here and the extension function is called again with arrays."""

from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Protocol, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core

if TYPE_CHECKING:
    import pandas
else:
    class _Pandas:
        """pandas, imported on first use: the annotations name it, so `typing.get_type_hints`
        resolves them, but a caller who passes no pandas object never imports it."""

        def __getattr__(self, name: str) -> Any:
            import pandas

            return getattr(pandas, name)

    pandas = _Pandas()

class SeriesLike(Protocol):
    """A pandas Series as the type overloads tell it from an array: it has an index. (Where
    pandas has no type stubs a Series is Any to a type checker, and matches anything.)"""

    @property
    def index(self) -> Any: ...

    @property
    def iloc(self) -> Any: ...


#: What a function returns for an input of no particular type.
Output = Union[npt.NDArray[np.float64], "pandas.Series"]

_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1


class _Call:
    """One indicator as the package calls it: its function in the extension, its inputs' names
    and which of them is an int series, its parameters' names and the Series name's prefix."""

    __slots__ = ("function", "inputs", "parameters", "name")

    def __init__(self, indicator: _core.Indicator) -> None:
        self.function: Callable[..., npt.NDArray[np.float64]] = getattr(_core, indicator.export_name)
        self.inputs = tuple((item.name, item.element == "integer") for item in indicator.inputs)
        self.parameters = tuple(parameter.name for parameter in indicator.parameters)
        self.name = indicator.export_name  # the function's name, set by the package


CALLS: Dict[str, _Call] = {indicator.export_name: _Call(indicator) for indicator in _core.indicators()}


def convert(name: str, integer: bool, value: Any) -> npt.NDArray[Any]:
    """`value` as the core reads it: one-dimensional contiguous float64, or int32 for an int series."""
    array = np.asarray(value)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got shape {array.shape}")
    if len(array) > _INT_MAX:
        raise OverflowError(f"{len(array)} bars do not fit in the library's int size")
    if not integer:
        if array.dtype.kind not in "iuf":
            raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
        return np.ascontiguousarray(array, dtype=np.float64)
    if array.dtype.kind == "f":
        if not np.all(np.isfinite(array)) or np.any(array != np.trunc(array)):
            raise ValueError(f"{name} must hold whole numbers")
    elif array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold whole numbers, got dtype {array.dtype}")
    if array.size and (array.min() < _INT_MIN or array.max() > _INT_MAX):
        raise OverflowError(f"{name} holds values outside the range of a C int")
    return np.ascontiguousarray(array, dtype=np.int32)


def _groupby_hint(name: str) -> str:
    return (f"{name} must be one series of bars; for one series per symbol, group them: "
            f"df.groupby(level='symbol')['close'].transform(kq_inds.cmo, period=14)")


def _from_pandas(name: str, integer: bool, value: Any) -> Tuple[Any, Optional["pandas.Index"]]:
    """A pandas object's values (NA as NaN) and index, or `value` itself with no index."""
    module = sys.modules.get("pandas")
    if module is None:  # no pandas object can have been made
        return value, None
    if isinstance(value, module.DataFrame):
        kind = "a DataFrame with MultiIndex columns" if isinstance(value.columns, module.MultiIndex) else \
            f"a DataFrame of {value.shape[1]} columns"
        raise ValueError(f"{_groupby_hint(name)}; got {kind}")
    if not isinstance(value, module.Series):
        return value, None
    index = value.index
    if isinstance(index, module.MultiIndex) and index.nlevels > 1 and len(value) > 1:
        # Bars of several symbols one after the other: each needs a call of its own.
        outer = index.droplevel(-1)
        if not (outer == outer[0]).all():
            raise ValueError(f"{_groupby_hint(name)}; got a Series whose MultiIndex holds several of them")
    dtype = value.dtype
    if isinstance(dtype, np.dtype) or dtype.kind == "b" or not module.api.types.is_numeric_dtype(dtype):
        return value.to_numpy(), index  # numpy's own dtypes, and what convert refuses
    # A nullable dtype (Int64, Float64): NA is a missing value, NaN to the library.
    if not integer:
        return value.to_numpy(dtype=np.float64, na_value=np.nan), index
    if value.isna().any():
        raise ValueError(f"{name} must hold whole numbers, got NA")
    return value.to_numpy(dtype=np.float64), index


def call(export: str, inputs: Sequence[Any], parameters: Sequence[Any], raw: Any, strict: Any, out: Any) -> Any:
    """The extension function `export` over `inputs` of any kind: a Series on the inputs' index
    when one is a Series, named after the function and its parameters (``cmo_14``)."""
    entry = CALLS[export]
    arrays = []
    index = None
    index_name = ""
    for (name, integer), value in zip(entry.inputs, inputs):
        values, found = _from_pandas(name, integer, value)
        if found is not None:
            if index is None:
                index, index_name = found, name
            elif not found.equals(index):
                # Aligning them would change the bars the library sees; the caller decides how.
                raise ValueError(f"{index_name} and {name} are Series on different indexes")
        arrays.append(convert(name, integer, values))
    result = entry.function(*arrays, *parameters, raw, strict, out)
    if index is None:
        return result
    return pandas.Series(result, index=index, name="_".join([entry.name, *map(str, parameters)]), copy=False)


_core._set_calls(call, convert)
