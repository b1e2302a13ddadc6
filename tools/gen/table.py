"""Reads src/indicators/table.toml into checked, typed records.

Everything an output needs comes from here; a table that would generate
wrong code (a gap in the ordinals, a range that names no parameter, a series
more than the C++ table has room for) stops the generator with the reason.
"""

from __future__ import annotations

import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

# The path every generated file names as its source.
SOURCE = "src/indicators/table.toml"

SIZE_BOUND = "size - 1"
NO_WARMUP = "none"
PER_BAR_WARMUP = "per bar"


class TableError(Exception):
    """The table is not one the generator can write from."""


@dataclass(frozen=True)
class Input:
    name: str
    element: str  # "double" or "int"
    column: str  # the CSV column kq reads by default; "" for none
    constant: int | None = None  # an int series' value for every bar when no column is given
    constant_name: str = ""  # what that one value is called: kq's --cycle, the JS default's key
    min: int | None = None  # the smallest value a bar of an int series may hold

    @property
    def is_int(self) -> bool:
        return self.element == "int"


@dataclass(frozen=True)
class Parameter:
    name: str
    default: int
    min: int
    max: int | str | None  # a constant, "size - 1", another parameter's name, or no bound
    help: str

    @property
    def max_constant(self) -> int | None:
        return self.max if isinstance(self.max, int) else None

    @property
    def max_expression(self) -> str:
        return self.max if isinstance(self.max, str) else ""


@dataclass(frozen=True)
class Symbols:
    itanium: str
    microsoft_x64: str
    microsoft_x86: str


@dataclass(frozen=True)
class Indicator:
    ordinal: int
    export: str
    symbols: Symbols
    tag: str
    function: str
    header: str
    kernels: bool
    command: str
    python: str
    js: str
    name: str
    summary: str
    page: str
    doc: str  # one paragraph, whitespace collapsed
    size_min: int | None
    warmup: str
    warmup_note: str
    output_min: float | None
    output_max: float | None
    output_note: str
    inputs: tuple[Input, ...]
    parameters: tuple[Parameter, ...]
    # The entry as read, for outputs that use keys of their own (see TABLE_KEYS in outputs/).
    entry: dict[str, Any] = field(compare=False, repr=False)

    @property
    def folder(self) -> str:
        """The indicator's folder under src/indicators/."""
        return self.header.split("/")[1]

    @property
    def has_warmup(self) -> bool:
        return self.warmup != NO_WARMUP

    @property
    def reals(self) -> tuple[Input, ...]:
        return tuple(i for i in self.inputs if not i.is_int)

    @property
    def integers(self) -> tuple[Input, ...]:
        return tuple(i for i in self.inputs if i.is_int)


@dataclass(frozen=True)
class Table:
    indicators: tuple[Indicator, ...]

    @property
    def max_reals(self) -> int:
        return max(len(i.reals) for i in self.indicators)

    @property
    def max_parameters(self) -> int:
        return max(len(i.parameters) for i in self.indicators)


# Keys every entry may have; outputs may add keys of their own (TABLE_KEYS).
INDICATOR_KEYS = {
    "ordinal", "export", "symbols", "tag", "function", "header", "kernels", "command", "python", "js", "name",
    "summary", "page", "doc", "size_min", "warmup", "warmup_note", "output", "inputs", "parameters",
}
INPUT_KEYS = {"name", "element", "column", "constant", "constant_name", "min"}
PARAMETER_KEYS = {"name", "default", "min", "max", "help"}
SYMBOL_KEYS = {"itanium", "microsoft_x64", "microsoft_x86"}
OUTPUT_KEYS = {"min", "max", "note"}

EXPORT_NAME = re.compile(r"^kq_[A-Za-z]+$")
IDENTIFIER = re.compile(r"^[a-z][a-z0-9_]*$")
JS_IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9]*$")
HEADER = re.compile(r"^indicators/([a-z][a-z0-9_]*)/[a-z][a-z0-9_]*\.h$")
WARMUP = re.compile(r"^([a-z][a-z0-9_]*)(?: ([-+]) ([0-9]+))?$")

# kq::api::Arguments has one pointer for an int series (its room for double
# series and parameters grows with the table).
MAX_INT_INPUTS = 1


def _require(condition: bool, where: str, message: str) -> None:
    if not condition:
        raise TableError(f"{where}: {message}")


def _typed(entry: dict[str, Any], key: str, kind: type | tuple[type, ...], where: str) -> Any:
    _require(key in entry, where, f"no `{key}`")
    value = entry[key]
    # bool is an int to Python; the table keeps the two apart.
    ok = isinstance(value, bool) if kind is bool else isinstance(value, kind) and not isinstance(value, bool)
    _require(ok, where, f"`{key}` has the wrong type: {value!r}")
    return value


def _known_keys(entry: dict[str, Any], allowed: set[str], where: str) -> None:
    unknown = sorted(set(entry) - allowed)
    _require(not unknown, where, f"unknown keys {unknown}")


def _one_line(text: str) -> str:
    return " ".join(text.split())


def _read_input(entry: Any, where: str, extra: set[str]) -> Input:
    _require(isinstance(entry, dict), where, "an input is a table")
    _known_keys(entry, INPUT_KEYS | extra, where)
    name = _typed(entry, "name", str, where)
    _require(IDENTIFIER.match(name) is not None, where, f"input name {name!r} is not an identifier")
    element = _typed(entry, "element", str, where)
    _require(element in ("double", "int"), where, f"element {element!r} is neither double nor int")
    column = _typed(entry, "column", str, where)
    if element == "int":
        constant = _typed(entry, "constant", int, where)
        constant_name = _typed(entry, "constant_name", str, where)
        _require(IDENTIFIER.match(constant_name) is not None and constant_name != name, where,
                 f"constant_name {constant_name!r} is not an identifier other than the input's name")
        minimum = _typed(entry, "min", int, where) if "min" in entry else None
        _require(minimum is None or constant >= minimum, where, f"constant {constant} is below min {minimum}")
    else:
        _require("constant" not in entry and "constant_name" not in entry and "min" not in entry, where,
                 "only an int series has `constant`, `constant_name` and `min`")
        _require(column != "", where, "a double series needs the column kq reads it from")
        constant = minimum = None
        constant_name = ""
    return Input(name, element, column, constant, constant_name, minimum)


def _read_parameter(entry: Any, where: str, extra: set[str]) -> Parameter:
    _require(isinstance(entry, dict), where, "a parameter is a table")
    _known_keys(entry, PARAMETER_KEYS | extra, where)
    name = _typed(entry, "name", str, where)
    _require(IDENTIFIER.match(name) is not None and name not in ("size", "out"), where,
             f"parameter name {name!r} is not an identifier free to use")
    default = _typed(entry, "default", int, where)
    minimum = _typed(entry, "min", int, where)
    maximum = _typed(entry, "max", (int, str), where) if "max" in entry else None
    help_text = _one_line(_typed(entry, "help", str, where))
    _require(default >= minimum, where, f"default {default} is below min {minimum}")
    if isinstance(maximum, int):
        _require(default <= maximum, where, f"default {default} is above max {maximum}")
    return Parameter(name, default, minimum, maximum, help_text)


def _check_ranges(parameters: tuple[Parameter, ...], where: str) -> None:
    by_name = {p.name: p for p in parameters}
    for p in parameters:
        if not isinstance(p.max, str) or p.max == SIZE_BOUND:
            continue
        other = by_name.get(p.max)
        _require(other is not None and other is not p, where,
                 f"{p.name}'s max {p.max!r} is neither {SIZE_BOUND!r} nor another parameter")
        _require(p.default <= other.default, where, f"{p.name}'s default is above {other.name}'s")


def _read_indicator(entry: Any, index: int, root: Path | None, extra: dict[str, set[str]]) -> Indicator:
    where = f"indicator {index + 1}"
    _require(isinstance(entry, dict), where, "an [[indicator]] is a table")
    if isinstance(entry.get("export"), str):
        where = entry["export"]
    _known_keys(entry, INDICATOR_KEYS | extra.get("indicator", set()), where)

    ordinal = _typed(entry, "ordinal", int, where)
    _require(ordinal == index + 1, where, f"ordinal {ordinal} where {index + 1} comes next (ordinals run 1 .. n)")
    export = _typed(entry, "export", str, where)
    _require(EXPORT_NAME.match(export) is not None, where, "an export name is kq_ and letters")

    symbols_entry = _typed(entry, "symbols", dict, where)
    _known_keys(symbols_entry, SYMBOL_KEYS, where)
    symbols = Symbols(*(_typed(symbols_entry, key, str, where) for key in ("itanium", "microsoft_x64",
                                                                           "microsoft_x86")))
    # A guard against a row pasted from another export, and no more: that
    # these are the compiler's names is what the tests check in the binaries.
    for symbol in (symbols.itanium, symbols.microsoft_x64, symbols.microsoft_x86):
        _require(export in symbol and " " not in symbol, where, f"{symbol!r} is not a symbol of {export}")

    tag = _typed(entry, "tag", str, where)
    _require(tag != "" and "::" not in tag, where, "a tag is some text without '::'")
    function = _typed(entry, "function", str, where)
    _require(IDENTIFIER.match(function) is not None, where, f"function {function!r} is not an identifier")
    header = _typed(entry, "header", str, where)
    found = HEADER.match(header)
    _require(found is not None, where, f"header {header!r} is not indicators/<folder>/<name>.h")
    kernels = _typed(entry, "kernels", bool, where)
    command = _typed(entry, "command", str, where)
    _require(IDENTIFIER.match(command) is not None, where, f"command {command!r} is not a lower-case word")
    python = _typed(entry, "python", str, where)
    _require(IDENTIFIER.match(python) is not None, where, f"python name {python!r} is not an identifier")
    js = _typed(entry, "js", str, where)
    _require(JS_IDENTIFIER.match(js) is not None, where, f"js name {js!r} is not a camel-case identifier")
    name = _one_line(_typed(entry, "name", str, where))
    summary = _typed(entry, "summary", str, where)
    _require("\n" not in summary.strip(), where, "the summary is one line")
    page = _typed(entry, "page", str, where)
    doc = _one_line(_typed(entry, "doc", str, where))
    _require(doc != "", where, "no doc")

    size_min = _typed(entry, "size_min", int, where) if "size_min" in entry else None
    _require(size_min is None or size_min >= 0, where, "size_min is negative")

    inputs = tuple(_read_input(item, f"{where}, input {n + 1}", extra.get("input", set()))
                   for n, item in enumerate(_typed(entry, "inputs", list, where)))
    _require(inputs != (), where, "no inputs")
    parameters = tuple(_read_parameter(item, f"{where}, parameter {n + 1}", extra.get("parameter", set()))
                       for n, item in enumerate(_typed(entry, "parameters", list, where)))
    names = [i.name for i in inputs] + [p.name for p in parameters]
    _require(len(set(names)) == len(names), where, "two inputs or parameters share a name")
    _require(sum(i.is_int for i in inputs) <= MAX_INT_INPUTS, where, "more than one int series")
    _check_ranges(parameters, where)

    warmup = _typed(entry, "warmup", str, where)
    warmup_note = _one_line(entry.get("warmup_note", ""))
    if warmup == PER_BAR_WARMUP:
        _require(warmup_note != "", where, "a warm-up decided per bar needs a warmup_note saying how")
    elif warmup != NO_WARMUP:
        parts = WARMUP.match(warmup)
        _require(parts is not None and parts.group(1) in [p.name for p in parameters], where,
                 f"warmup {warmup!r} is not 'none', 'per bar' or a parameter, optionally minus or plus a number")

    output = _typed(entry, "output", dict, where)
    _known_keys(output, OUTPUT_KEYS, where)
    bounds = [_typed(output, key, (int, float), where) if key in output else None for key in ("min", "max")]
    note = _one_line(output.get("note", ""))
    _require(all(b is not None for b in bounds) or note != "", where, "an unbounded output needs a note")
    if bounds[0] is not None and bounds[1] is not None:
        _require(bounds[0] < bounds[1], where, "output min is not below max")

    if root is not None:
        folder = root / "src" / "indicators" / found.group(1)
        _require((folder / "sources.cmake").is_file(), where, f"no {folder.relative_to(root)}/sources.cmake")
        _require((root / "src" / header).is_file(), where, f"no src/{header}")
        _require((root / page).is_file(), where, f"no page {page}")

    return Indicator(
        ordinal=ordinal, export=export, symbols=symbols, tag=tag, function=function, header=header,
        kernels=kernels, command=command, python=python, js=js, name=name, summary=summary.strip(), page=page,
        doc=doc, size_min=size_min, warmup=warmup, warmup_note=warmup_note,
        output_min=None if bounds[0] is None else float(bounds[0]),
        output_max=None if bounds[1] is None else float(bounds[1]), output_note=note,
        inputs=inputs, parameters=parameters, entry=entry)


def load(path: Path, root: Path | None = None, extra_keys: dict[str, set[str]] | None = None) -> Table:
    """The table at `path`. With `root`, also checks that each indicator's
    header, sources.cmake and page exist there."""
    try:
        with open(path, "rb") as file:
            data = tomllib.load(file)
    except (OSError, tomllib.TOMLDecodeError) as error:
        raise TableError(str(error)) from error
    _known_keys(data, {"indicator"}, str(path))
    entries = data.get("indicator")
    _require(isinstance(entries, list) and entries != [], str(path), "no [[indicator]] entries")
    table = Table(tuple(_read_indicator(entry, n, root, extra_keys or {}) for n, entry in enumerate(entries)))
    for key in ("export", "command", "python", "js", "tag", "function"):
        values = [getattr(i, key) for i in table.indicators]
        twice = sorted({v for v in values if values.count(v) > 1})
        _require(not twice, str(path), f"{key} used twice: {twice}")
    clash = {i.export for i in table.indicators} & {i.command for i in table.indicators}
    _require(not clash, str(path), f"a command is also an export name: {sorted(clash)}")
    return table
