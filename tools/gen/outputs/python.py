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
"""The indicator functions, one per indicator of the table, in its order: their signatures and
docstrings. _calling.compute makes the call; _examples.py holds the examples appended to each
docstring."""

from __future__ import annotations

from typing import Callable, Dict

import numpy.typing as npt

from ._calling import Output, compute
'''

STUB_HEAD = '''\
{notice}
"""The extension module: the indicator table and one function per indicator, calling the core."""

from typing import Optional, Tuple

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
    def output_min(self) -> Optional[float]: ...
    @property
    def output_max(self) -> Optional[float]: ...

def indicators() -> Tuple[Indicator, ...]: ...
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
    lines += ["", "    Returns", "    -------"]
    values = (f"Warm-up bars ({_warm_up_bars(indicator)}) are NaN." if indicator.has_warmup
              else "Every bar has a value: there is no warm-up.")
    lines += _entry("numpy.ndarray or pandas.Series",
                    f"A new float64 array, one value per bar; a Series on the index of the input Series when an "
                    f"input is one, named ``{names}``. {values}")
    lines += ["", "    Raises", "    ------"]
    lines += _entry("KqIndsError", "The library refused the call; ``message`` is its reason as the library words "
                                   "it, ``export`` the export's name.")
    lines += _entry("ValueError", "Inputs that are not one-dimensional or differ in length, or Series on different "
                                  "indexes; nothing is called.")
    lines += _entry("TypeError", "An input that does not hold real numbers"
                                 + (", or whole numbers where it should." if indicator.integers else "."))
    lines += _entry("OverflowError", "A length or parameter that does not fit a C int.")
    if any('"""' in line or "\\" in line for line in lines[1:]):
        raise ValueError(f"{indicator.export}: its texts hold a triple quote or a backslash")
    return [*lines, '    """']


def _tuple(names: list[str]) -> str:
    return f"({names[0]},)" if len(names) == 1 else f"({', '.join(names)})"


def _function(indicator: Indicator) -> list[str]:
    arguments = [f"{i.name}: npt.ArrayLike" for i in indicator.inputs]
    keywords = [f"{p.name}: int" for p in indicator.parameters]
    if indicator.has_warmup:
        keywords.append("raw: bool = False")
    if keywords:
        arguments += ["*", *keywords]
    head = f"def {indicator.python}({', '.join(arguments)}) -> Output:"
    if len(head) > 120:
        head = f"def {indicator.python}(\n        {', '.join(arguments)}\n) -> Output:"
    inputs = _tuple([i.name for i in indicator.inputs])
    parameters = _tuple([p.name for p in indicator.parameters])
    raw = "raw" if indicator.has_warmup else "False"
    call = f'    return compute("{indicator.export}", "{indicator.python}", {inputs}, {parameters}, {raw})'
    return [head, *_docstring(indicator), call]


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
        arguments = [f"{i.name}: npt.ArrayLike" for i in indicator.inputs] + [f"{p.name}: int"
                                                                              for p in indicator.parameters]
        arguments += ["*", "raw: bool = ...", "out: Optional[npt.NDArray[np.float64]] = ..."]
        lines.append(f"def {indicator.export}({', '.join(arguments)}) -> npt.NDArray[np.float64]: ...")
    return "\n".join(lines) + "\n"


def generate(table: Table, root: Path) -> dict[str, str]:
    return {FUNCTIONS: _functions(table), STUB: _stub(table)}
