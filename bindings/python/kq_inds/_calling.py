"""How a function's call reaches the extension module: inputs checked as the library needs them
(one-dimensional real numbers of one length, whole numbers for an int series, lengths and
parameters that fit an int), the call, and a Series on the input's index when one came in."""

from __future__ import annotations

import operator
import sys
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core

if TYPE_CHECKING:
    import pandas

#: What every function returns: numpy for numpy input, a Series when an input is a Series.
Output = Union[npt.NDArray[np.float64], "pandas.Series"]

_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1
_FLOAT64 = np.dtype(np.float64)


class _Call:
    """One indicator as the package calls it: its function in the extension, its inputs' names
    and which of them is an int series, its parameters' names."""

    __slots__ = ("function", "inputs", "parameters")

    def __init__(self, indicator: _core.Indicator) -> None:
        self.function: Callable[..., npt.NDArray[np.float64]] = getattr(_core, indicator.export_name)
        self.inputs = tuple((item.name, item.element == "integer") for item in indicator.inputs)
        self.parameters = tuple(parameter.name for parameter in indicator.parameters)


CALLS: Dict[str, _Call] = {indicator.export_name: _Call(indicator) for indicator in _core.indicators()}


def _as_array(name: str, integer: bool, value: Any) -> npt.NDArray[Any]:
    # The usual case, a float64 array, costs one test.
    if type(value) is np.ndarray and value.dtype is _FLOAT64 and value.ndim == 1 and not integer:
        return value
    array = np.asarray(value)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got shape {array.shape}")
    if not integer:
        if array.dtype.kind not in "iuf":
            raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
        return array  # the extension converts it to float64
    if array.dtype.kind == "f":
        if not np.all(np.isfinite(array)) or np.any(array != np.trunc(array)):
            raise ValueError(f"{name} must hold whole numbers")
    elif array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold whole numbers, got dtype {array.dtype}")
    if array.size and (array.min() < _INT_MIN or array.max() > _INT_MAX):
        raise OverflowError(f"{name} holds values outside the range of a C int")
    return array.astype(np.int32, copy=False)


def _as_int(name: str, value: Any) -> int:
    number = operator.index(value)
    if not _INT_MIN <= number <= _INT_MAX:
        raise OverflowError(f"{name} = {number} does not fit in a C int")
    return number


def _pandas_index(call: _Call, inputs: Sequence[Any]) -> Optional["pandas.Index"]:
    """The index of the Series among `inputs`, or None when there is none; a caller who never
    imported pandas cannot have passed one, so pandas stays unimported."""
    pandas = sys.modules.get("pandas")
    if pandas is None:
        return None
    indexed = [(name, value.index) for (name, _), value in zip(call.inputs, inputs) if isinstance(value, pandas.Series)]
    if not indexed:
        return None
    first_name, first = indexed[0]
    for name, index in indexed[1:]:
        # Aligning them would change the bars the library sees; the caller decides how.
        if not index.equals(first):
            raise ValueError(f"{first_name} and {name} are Series on different indexes")
    return first


def arguments(call: _Call, inputs: Sequence[Any], parameters: Sequence[Any]) -> Tuple[Any, ...]:
    """The extension function's positional arguments: the checked inputs, then the parameters."""
    arrays = [_as_array(name, integer, value) for (name, integer), value in zip(call.inputs, inputs)]
    size = len(arrays[0])
    if any(len(array) != size for array in arrays):
        names = ", ".join(name for name, _ in call.inputs)
        raise ValueError(f"{names} must have the same length, got {', '.join(str(len(a)) for a in arrays)}")
    if size > _INT_MAX:
        raise OverflowError(f"{size} bars do not fit in the library's int size")
    return (*arrays, *(_as_int(name, value) for name, value in zip(call.parameters, parameters)))


def compute(export: str, name: str, inputs: Tuple[Any, ...], parameters: Tuple[Any, ...], raw: bool) -> Output:
    """`export` over `inputs` and `parameters`: a new float64 array, or a Series named after the
    function `name` and the parameters when an input is a Series."""
    call = CALLS[export]
    index = _pandas_index(call, inputs)
    out = call.function(*arguments(call, inputs, parameters), raw=raw)
    if index is None:
        return out
    import pandas

    return pandas.Series(out, index=index, name="_".join([name, *map(str, parameters)]))
