"""The npm package's view of the table: bindings/js/table.js (what index.js
builds the functions and DEFAULTS from), the table's part of
bindings/js/index.d.ts, and the list of functions in the package's README
and in docs/web.md, each between marker lines of a hand-written file."""

from __future__ import annotations

import textwrap
from pathlib import Path

from formatting import COLUMNS, comment, notice, splice
from table import Indicator, Input, Parameter, Table

TABLE = "bindings/js/table.js"
TYPES = "bindings/js/index.d.ts"
README = "bindings/js/README.md"
WEB = "docs/web.md"

# JavaScript and TypeScript comment as C++ does.
JS_NOTICE = notice("c++")
TYPES_END = "// End of the generated declarations."
LIST_END = "<!-- End of the generated list. -->"

MINUS = "\u2212"
ELLIPSIS = "\u2026"


def _string(text: str) -> str:
    escaped = text.replace("\\", "\\\\").replace("'", "\\'")
    return f"'{escaped}'"


def _value(value: object) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return _string(value)
    raise ValueError(f"no JavaScript form for {value!r}")


def _record(fields: dict[str, object], indent: str) -> list[str]:
    """An object literal on one line when it fits, else one field a line."""
    pieces = [f"{key}: {_value(value)}" for key, value in fields.items()]
    line = f"{indent}{{ {', '.join(pieces)} }},"
    if len(line) <= COLUMNS:
        return [line]
    return [f"{indent}{{", *(f"{indent}  {piece}," for piece in pieces), f"{indent}}},"]


def _input(item: Input) -> dict[str, object]:
    fields: dict[str, object] = {"name": item.name, "element": item.element, "column": item.column}
    if item.is_int:
        fields.update(constant=item.constant, constantName=item.constant_name, min=item.min)
    return fields


def _parameter(item: Parameter) -> dict[str, object]:
    return {"name": item.name, "default": item.default, "min": item.min, "max": item.max_constant,
            "maxExpression": item.max_expression, "help": item.help}


def _table_js(table: Table) -> str:
    lines = [
        JS_NOTICE,
        "//",
        *comment("The indicators in ordinal order, as the package offers them: the function, the export it "
                 "computes and its title; the fewest bars a call accepts (null: any); the series it takes, in argument order (an int series may also be one "
                 "number for every bar, `constant` when omitted); the options with their defaults and ranges "
                 "(`max` a number, or null and `maxExpression` the bound that depends on the call, or no bound "
                 "at all). core.js builds the functions, their checks and DEFAULTS from it; the module's entry takes the "
                 "ordinal."),
        "export const INDICATORS = [",
    ]
    for i in table.indicators:
        lines += [
            "  {",
            f"    ordinal: {i.ordinal},",
            f"    function: {_string(i.js)},",
            f"    export: {_string(i.export)},",
            f"    title: {_string(i.name)},",
            f"    summary: {_string(i.summary)},",
            f"    sizeMin: {_value(i.size_min)},",
            "    inputs: [",
            *(line for item in i.inputs for line in _record(_input(item), "      ")),
            "    ],",
        ]
        if i.parameters:
            lines += ["    parameters: [",
                      *(line for item in i.parameters for line in _record(_parameter(item), "      ")),
                      "    ],"]
        else:
            lines.append("    parameters: [],")
        lines.append("  },")
    lines.append("];")
    return "\n".join(lines) + "\n"


def _type_name(indicator: Indicator) -> str:
    return indicator.js[0].upper() + indicator.js[1:] + "Options"


def _call_names(indicator: Indicator) -> set[str]:
    return {p.name for p in indicator.parameters} | {i.name for i in indicator.inputs} | {"size"}


def _upper(item: Parameter, names: set[str], code: str) -> str:
    if isinstance(item.max, int):
        return str(item.max)
    return " ".join(f"{code}{w}{code}" if w in names else w for w in item.max.split())


def _range(item: Parameter | Input, names: set[str]) -> str:
    """`item`'s range in words: "from 1 to `size` - 1", "2 or more"."""
    if isinstance(item, Input) or item.max is None:
        return f"{item.min} or more"
    return f"from {item.min} to {_upper(item, names, '`')}"


def _doc(text: str, indent: str) -> list[str]:
    """A JSDoc comment: one line when it fits."""
    if len(f"{indent}/** {text} */") <= COLUMNS:
        return [f"{indent}/** {text} */"]
    lines = textwrap.wrap(text, COLUMNS - len(indent) - 3, break_long_words=False, break_on_hyphens=False)
    return [f"{indent}/**", *(f"{indent} * {line}" for line in lines), f"{indent} */"]


def _declarations(table: Table) -> list[str]:
    lines: list[str] = []
    for i in table.indicators:
        names = _call_names(i)
        if not i.parameters:
            lines += [f"/** {i.js} takes no options but `raw`. */", f"export type {_type_name(i)} = RawOption;", ""]
            continue
        lines += [f"/** The options of {i.js}. */", f"export interface {_type_name(i)} extends RawOption {{"]
        for p in i.parameters:
            lines += _doc(f"{p.help}: {_range(p, names)}; default {p.default}.", "  ")
            lines.append(f"  {p.name}?: number;")
        lines += ["}", ""]

    lines += _doc("The defaults of every function: its options, and the value an int series gives every bar "
                  "when it is omitted.", "")
    lines.append("export const DEFAULTS: Readonly<{")
    for i in table.indicators:
        fields = [f"{item.constant_name}: number" for item in i.integers] + [f"{p.name}: number" for p in i.parameters]
        lines.append(f"  {i.js}: Readonly<{{ {'; '.join(fields)} }}>;" if fields else f"  {i.js}: Readonly<{{}}>;")
    lines += ["}>;", "", "/** The indicators' functions, bound to one module. */", "export interface KqIndsFunctions {"]
    for i in table.indicators:
        names = _call_names(i)
        notes = [f"{i.summary} ({i.export})."]
        # An int series may be left out only where no series follows it.
        optional_from = len(i.inputs)
        while optional_from > 0 and i.inputs[optional_from - 1].is_int:
            optional_from -= 1
        arguments = []
        for n, item in enumerate(i.inputs):
            if not item.is_int:
                arguments.append(f"{item.name}: Series")
                continue
            notes.append(f"`{item.name}`: one int per bar, or one int for every bar ({_range(item, names)}; "
                         f"default {item.constant}).")
            if n >= optional_from:
                arguments.append(f"{item.name}?: Series | number")
            else:
                arguments.append(f"{item.name}: Series | number | undefined")
        arguments.append(f"options?: {_type_name(i)}")
        lines += _doc(" ".join(notes), "  ")
        lines.append(f"  {i.js}({', '.join(arguments)}): Float64Array;")
    lines.append("}")
    return lines


def _types(table: Table, root: Path) -> str:
    return splice(root, TYPES, JS_NOTICE, TYPES_END, _declarations(table))


def _list(table: Table) -> list[str]:
    """The functions as a Markdown table: the call, its export, and each
    option's default and range."""
    rows = ["| function | export | defaults (ranges) |", "|---|---|---|"]
    for i in table.indicators:
        names = _call_names(i)
        arguments = [item.name for item in i.inputs]
        if i.parameters:
            arguments.append("{ " + ", ".join(p.name for p in i.parameters) + " }")
        notes = [f"`{item.name}` {item.constant} for every bar, or one int per bar ({item.min} or more)"
                 for item in i.integers]
        for p in i.parameters:
            bounds = f"{p.min} or more" if p.max is None else f"{p.min} {ELLIPSIS} {_upper(p, names, '')}"
            notes.append(f"`{p.name}` {p.default} ({bounds.replace(' - ', f' {MINUS} ')})")
        rows.append(f"| `{i.js}({', '.join(arguments)})` | `{i.export}` | {'; '.join(notes)} |")
    return rows


def generate(table: Table, root: Path) -> dict[str, str]:
    rows = _list(table)
    return {
        TABLE: _table_js(table),
        TYPES: _types(table, root),
        README: splice(root, README, notice("markdown"), LIST_END, rows),
        WEB: splice(root, WEB, notice("markdown"), LIST_END, rows),
    }
