"""The Python package's view of the table: one function per indicator with its
signature and numpydoc docstring (bindings/python/kq_inds/_functions.py), and the
type stub of the extension module (_core.pyi)."""

from __future__ import annotations

import textwrap
from pathlib import Path

from formatting import notice
from table import PER_BAR_WARMUP, SIZE_BOUND, Indicator, Parameter, Table

FUNCTIONS = "bindings/python/kq_inds/_functions.py"
STUB = "bindings/python/kq_inds/_core.pyi"

WIDTH = 96  # the docstrings' lines, indented

FUNCTIONS_HEAD = '''\
{notice}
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
'''

STUB_HEAD = '''\
{notice}
"""The extension module: the indicator table and one function per indicator, calling the core."""

from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

NO_VALUE: float

class Input:
    @property
    def name(self) -> str: ...
    @property
    def element(self) -> str: ...
    @property
    def column(self) -> str: ...
    @property
    def constant(self) -> int: ...
    @property
    def constant_name(self) -> str: ...

class Parameter:
    @property
    def name(self) -> str: ...
    @property
    def default(self) -> int: ...
    @property
    def min(self) -> int: ...
    @property
    def max(self) -> Optional[int]: ...
    @property
    def max_expression(self) -> str: ...
    @property
    def help(self) -> str: ...

class Indicator:
    @property
    def ordinal(self) -> int: ...
    @property
    def export_name(self) -> str: ...
    @property
    def command(self) -> str: ...
    @property
    def tag(self) -> str: ...
    @property
    def summary(self) -> str: ...
    @property
    def page(self) -> str: ...
    @property
    def inputs(self) -> Tuple[Input, ...]: ...
    @property
    def parameters(self) -> Tuple[Parameter, ...]: ...
    @property
    def has_warmup(self) -> bool: ...
    @property
    def size_min(self) -> int: ...
    @property
    def output_min(self) -> Optional[float]: ...
    @property
    def output_max(self) -> Optional[float]: ...

def indicators() -> Tuple[Indicator, ...]: ...
def _set_calls(call: Callable[..., Any], convert: Callable[..., Any]) -> None: ...
def _set_names(names: Dict[str, str]) -> None: ...
def _compute_columns(calls: List[Tuple[str, Tuple[Any, ...], Tuple[Any, ...], Any]]) -> List[Any]: ...
'''

def _sentence(text: str) -> str:
    return text[:1].upper() + text[1:]


def _range(parameter: Parameter, indicator: Indicator) -> str:
    if parameter.max is None:
        return f"at least {parameter.min}"
    if isinstance(parameter.max, int):
        return f"{parameter.min} to {parameter.max}"
    if parameter.max == SIZE_BOUND:
        return f"{parameter.min} to ``len({indicator.inputs[0].name}) - 1``"
    return f"{parameter.min} to `{parameter.max}`"


def _warm_up_bars(indicator: Indicator) -> str:
    """Where the warm-up bars are, as a phrase."""
    if indicator.warmup == PER_BAR_WARMUP:
        return indicator.warmup_note
    return f"the first ``{indicator.warmup}`` bars"


def _paragraph(text: str, indent: str = "    ") -> list[str]:
    return textwrap.wrap(text, WIDTH, initial_indent=indent, subsequent_indent=indent, break_on_hyphens=False,
                         break_long_words=False)


def _entry(head: str, text: str) -> list[str]:
    return ["    " + head, *_paragraph(text, "        ")]


def _short(indicator: Indicator) -> str:
    """When a series is too short for a call, as a phrase."""
    bounded = [p.name for p in indicator.parameters if p.max == SIZE_BOUND]
    first = indicator.inputs[0].name
    clauses = []
    if indicator.size_min is not None and indicator.size_min > (2 if bounded else 1):
        clauses.append(f"fewer than {indicator.size_min} bars")
    clauses += [f"``len({first}) <= {name}``" for name in bounded]
    return " or ".join(clauses)


def _inputs(indicator: Indicator) -> list[str]:
    lines: list[str] = []
    reals = indicator.reals
    if reals:
        names = ", ".join(i.name for i in reals)
        columns = ", ".join(f"``{i.column}``" for i in reals)
        where = "column" if len(reals) == 1 else "columns"
        lines += _entry(f"{names} : array_like or pandas.Series",
                        f"One real number per bar, element 0 the oldest; `indicators` reads the {where} {columns}.")
    for item in indicator.integers:
        least = "" if item.min is None else f", each at least {item.min}"
        lines += _entry(f"{item.name} : array_like of int or pandas.Series",
                        f"One whole number per bar{least}; `indicators` gives every bar {item.constant} unless "
                        f"told otherwise.")
    return lines


def _docstring(indicator: Indicator) -> list[str]:
    names = "_".join([indicator.python, *(f"<{p.name}>" for p in indicator.parameters)])
    lines = ['    """' + _sentence(indicator.name) + ".", ""]
    lines += _paragraph(indicator.doc)
    lines += ["", "    Parameters", "    ----------"]
    lines += _inputs(indicator)
    for parameter in indicator.parameters:
        lines += _entry(f"{parameter.name} : int",
                        f"{_sentence(parameter.help)} ({_range(parameter, indicator)}); default in `indicators`: "
                        f"{parameter.default}.")
    if indicator.has_warmup:
        lines += _entry("raw : bool, default False",
                        f"Keep the warm-up marker `NO_VALUE` (3.4e38) where the library writes it "
                        f"({_warm_up_bars(indicator)}) instead of NaN.")
    short = _short(indicator)
    lines += _entry("strict : bool, default False",
                    f"Let the library refuse a series too short for the call ({short}) instead of returning all "
                    f"NaN." if short else "No series is too short for this call, so this changes nothing; taken "
                                          "like every function's.")
    lines += ["", "    Returns", "    -------"]
    values = (f"Warm-up bars ({_warm_up_bars(indicator)}) are NaN." if indicator.has_warmup
              else "Every bar has a value: there is no warm-up.")
    lines += _entry("numpy.ndarray or pandas.Series",
                    f"A new float64 array, one value per bar; a Series on the index of the input Series when an "
                    f"input is one, named ``{names}``. {values} An empty input gives an empty result, a series "
                    f"too short for the call all NaN.")
    lines += ["", "    Raises", "    ------"]
    lines += _entry("KqIndsError", "The library refused the call; ``message`` is its reason as the library words "
                                   "it, ``export`` the export's name, ``parameters`` the call's parameters.")
    lines += _entry("ValueError", "A parameter outside its range, inputs that are not one-dimensional or differ "
                                  "in length, or Series on different indexes; nothing is called.")
    lines += _entry("TypeError", "A parameter that is not an int (a bool or a str), or an input that does not "
                                 "hold real numbers"
                                 + (" (whole numbers where it should)." if indicator.integers else "."))
    lines += _entry("OverflowError", "A length or parameter that does not fit a C int.")
    if any('"""' in line or "\\" in line for line in lines[1:]):
        raise ValueError(f"{indicator.export}: its texts hold a triple quote or a backslash")
    return [*lines, '    """']


def _tuple(names: list[str]) -> str:
    return f"({names[0]},)" if len(names) == 1 else f"({', '.join(names)})"


def _signature(indicator: Indicator, types: list[str], result: str, body: bool) -> str:
    arguments = [f"{i.name}: {kind}" for i, kind in zip(indicator.inputs, types)]
    keywords = [f"{p.name}: int" for p in indicator.parameters]
    default = "False" if body else "..."
    if indicator.has_warmup:
        keywords.append(f"raw: bool = {default}")
    keywords.append(f"strict: bool = {default}")
    arguments += ["*", *keywords]
    end = ":" if body else ": ..."
    head = f"def {indicator.python}({', '.join(arguments)}) -> {result}{end}"
    if len(head) > 120:
        head = f"def {indicator.python}(\n    {', '.join(arguments)}\n) -> {result}{end}"
    return head


def _function(indicator: Indicator) -> list[str]:
    count = len(indicator.inputs)
    # numpy in, numpy out; a Series anywhere among the inputs, a Series out.
    lines = ["@overload", _signature(indicator, ["npt.NDArray[Any]"] * count, "npt.NDArray[np.float64]", False)]
    for position in range(count):
        types = ["Input"] * count
        types[position] = "SeriesLike"
        lines += ["", "", "@overload", _signature(indicator, types, "pandas.Series", False)]
    lines += ["", "", "@overload", _signature(indicator, ["npt.ArrayLike"] * count, "npt.NDArray[np.float64]", False)]
    lines += ["", "", _signature(indicator, ["Input"] * count, "Output", True)]
    names = [i.name for i in indicator.inputs] + [p.name for p in indicator.parameters]
    names += ["raw" if indicator.has_warmup else "False", "strict"]
    call = f"    result: Output = _core.{indicator.export}({', '.join(names)})"
    return [*lines, *_docstring(indicator), call, "    return result"]


def _functions(table: Table) -> str:
    lines = FUNCTIONS_HEAD.format(notice=notice("text")).rstrip("\n").split("\n")
    lines += ["", "__all__ = ["] + [f'    "{i.python}",' for i in table.indicators] + ["]"]
    for indicator in table.indicators:
        lines += ["", "", *_function(indicator)]
    lines += ["", "", "# By export name, in the table's order.",
              "FUNCTIONS: Dict[str, Callable[..., Output]] = {"]
    lines += [f'    "{i.export}": {i.python},' for i in table.indicators]
    lines += ["}", ""]
    return "\n".join(lines)


def _stub(table: Table) -> str:
    lines = STUB_HEAD.format(notice=notice("text")).split("\n")
    for indicator in table.indicators:
        arguments = [f"{i.name}: Any" for i in indicator.inputs] + [f"{p.name}: int"
                                                                              for p in indicator.parameters]
        arguments += ["raw: bool = ...", "strict: bool = ...", "out: Optional[npt.NDArray[np.float64]] = ..."]
        lines.append(f"def {indicator.export}({', '.join(arguments)}) -> Any: ...")
    return "\n".join(lines) + "\n"


def generate(table: Table, root: Path) -> dict[str, str]:
    return {FUNCTIONS: _functions(table), STUB: _stub(table)}
