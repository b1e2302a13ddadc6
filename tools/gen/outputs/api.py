"""src/api/indicator_table.h and .cpp: the table in C++, what the faces
iterate over (namespace kq::api)."""

from __future__ import annotations

import math
from pathlib import Path

from formatting import COLUMNS, cxx_string, notice, wrap_list, wrap_string
from table import NO_WARMUP, PER_BAR_WARMUP, WARMUP, Indicator, Input, Parameter, Table

HEADER = "src/api/indicator_table.h"
SOURCE = "src/api/indicator_table.cpp"

HEADER_TEXT = """\
{notice}
//
// What every face knows of the indicators: their names, inputs, parameters
// with defaults and ranges, and one way to call each with its arguments.
#ifndef KQ_INDS_API_INDICATOR_TABLE_H
#define KQ_INDS_API_INDICATOR_TABLE_H

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "core/status.h"
#include "simd/kernel.h"

namespace kq::api {{

// A series of doubles, or of ints (the dynamic-cycle CMO's cycles).
enum class Element {{ real, integer }};

struct Input {{
    std::string_view name;
    Element element;
    std::string_view column;         // the CSV column kq reads by default; "" for none
    int constant;                    // an int series without a column: every bar gets this
    std::string_view constant_name;  // what that one value is called (kq's --cycle); "" for a double series
}};

struct Parameter {{
    std::string_view name;
    int default_value;
    int min;
    std::optional<int> max;           // a constant upper bound
    std::string_view max_expression;  // or one that depends on the call: "size - 1", "levels"
    std::string_view help;
}};

// One call's arguments, in the export's order.
struct Arguments {{
    std::array<const double*, {reals}> reals{{}};  // the double series, in Indicator::inputs order
    const int* integers = nullptr;         // the int series, if any
    int size = 0;
    std::array<int, {parameters}> parameters{{}};  // in Indicator::parameters order
}};

// Which slots a successful call may fill with the warm-up marker.
struct WarmUp {{
    enum Kind {{
        none,       // every slot is a value
        leading,    // the first parameters[parameter] + offset slots (at most all of them)
        every_bar,  // each bar decides for itself, so any slot
    }};
    Kind kind;
    int parameter;
    int offset;
}};

struct Indicator {{
    int ordinal;
    std::string_view export_name;  // "kq_cmo"
    std::string_view command;      // "cmo"
    std::string_view tag;          // the messages' tag: "CMO"
    std::string_view summary;
    std::string_view page;  // its documentation page
    std::span<const Input> inputs;
    std::span<const Parameter> parameters;
    bool has_kernels;
    WarmUp warm_up;
    double output_min;  // NaN where unbounded
    double output_max;
    int size_min;  // the fewest bars a call accepts; 0 for any number
    Status (*compute)(const Arguments& arguments, double* out);                      // the chosen kernel
    Status (*compute_with)(const Arguments& arguments, double* out, Kernel kernel);  // nullptr without kernels

    bool has_warmup() const {{ return warm_up.kind != WarmUp::none; }}
}};

// In ordinal order.
std::span<const Indicator> indicators();

// By export name or kq command; nullptr when there is none.
const Indicator* find_indicator(std::string_view export_name_or_command);

}}  // namespace kq::api

#endif
"""

SOURCE_HEAD = """\
{notice}
#include "api/indicator_table.h"

#include <limits>

{includes}

namespace kq::api {{

namespace {{

constexpr double unbounded = std::numeric_limits<double>::quiet_NaN();
"""

SOURCE_TAIL = """\
}  // namespace

std::span<const Indicator> indicators() { return table; }

const Indicator* find_indicator(std::string_view export_name_or_command)
{
    for (const Indicator& indicator : table)
        if (indicator.export_name == export_name_or_command || indicator.command == export_name_or_command)
            return &indicator;
    return nullptr;
}

}  // namespace kq::api
"""


def _header(table: Table) -> str:
    return HEADER_TEXT.format(notice=notice("c++"), reals=table.max_reals, parameters=table.max_parameters)


def _element(item: Input) -> str:
    return "Element::integer" if item.is_int else "Element::real"


def _number(value: float | None) -> str:
    if value is None or math.isnan(value):
        return "unbounded"
    return repr(float(value))


def _arguments(indicator: Indicator) -> list[str]:
    """The call's arguments in the export's order, from `Arguments a`."""
    arguments = []
    real = 0
    for item in indicator.inputs:
        if item.is_int:
            arguments.append("a.integers")
        else:
            arguments.append(f"a.reals[{real}]")
            real += 1
    arguments.append("a.size")
    arguments += [f"a.parameters[{n}]" for n in range(len(indicator.parameters))]
    arguments.append("out")
    return arguments


def _function(signature: str, call: str, arguments: list[str]) -> list[str]:
    """A function returning one call: on one line when it fits, as
    clang-format leaves short functions."""
    one_line = f"{signature} {{ return {call}({', '.join(arguments)}); }}"
    if len(one_line) <= COLUMNS:
        return [one_line]
    return [signature, "{", *wrap_list(f"    return {call}(", arguments, ");"), "}"]


def _array(kind: str, name: str, rows: list[list[str]]) -> list[str]:
    lines = [f"constexpr {kind} {name}[] = {{"]
    for row in rows:
        head = "    {"
        # A long last field (the help) goes to a line of its own when clang-format would put it there.
        lines += wrap_list(head, row, "},")
    lines.append("};")
    return lines


def _parameter_row(parameter: Parameter) -> list[str]:
    maximum = "std::nullopt" if parameter.max_constant is None else str(parameter.max_constant)
    return [cxx_string(parameter.name), str(parameter.default), str(parameter.min), maximum,
            cxx_string(parameter.max_expression), cxx_string(parameter.help)]


def _input_row(item: Input) -> list[str]:
    return [cxx_string(item.name), _element(item), cxx_string(item.column), str(item.constant or 0),
            cxx_string(item.constant_name)]


def _definitions(indicator: Indicator) -> list[str]:
    name = indicator.export
    lines = [f"// {name}", ""]
    lines += _array("Input", f"{name}_inputs", [_input_row(i) for i in indicator.inputs])
    lines.append("")
    if indicator.parameters:
        lines += _array("Parameter", f"{name}_parameters", [_parameter_row(p) for p in indicator.parameters])
        lines.append("")
    call = f"kq::{indicator.function}"
    lines += _function(f"Status {name}_compute(const Arguments& a, double* out)", call, _arguments(indicator))
    if indicator.kernels:
        lines += _function(f"Status {name}_compute_with(const Arguments& a, double* out, Kernel kernel)", call,
                           _arguments(indicator) + ["kernel"])
    lines.append("")
    return lines


def _field(name: str, value: str) -> list[str]:
    return [f"        .{name} = {value},"]


def _text_field(name: str, text: str) -> list[str]:
    head = f"        .{name} = "
    pieces = wrap_string(len(head), text, ",")
    return [head + pieces[0]] + [" " * len(head) + piece for piece in pieces[1:]]


def _warm_up(indicator: Indicator) -> str:
    if indicator.warmup == NO_WARMUP:
        return "{WarmUp::none, 0, 0}"
    if indicator.warmup == PER_BAR_WARMUP:
        return "{WarmUp::every_bar, 0, 0}"
    found = WARMUP.match(indicator.warmup)
    assert found is not None  # table.py checked it
    name, sign, number = found.groups()
    parameter = [p.name for p in indicator.parameters].index(name)
    offset = 0 if number is None else int(number) * (-1 if sign == "-" else 1)
    return f"{{WarmUp::leading, {parameter}, {offset}}}"


def _entry(indicator: Indicator) -> list[str]:
    name = indicator.export
    lines = ["    {"]
    lines += _field("ordinal", str(indicator.ordinal))
    lines += _text_field("export_name", indicator.export)
    lines += _text_field("command", indicator.command)
    lines += _text_field("tag", indicator.tag)
    lines += _text_field("summary", indicator.summary)
    lines += _text_field("page", indicator.page)
    lines += _field("inputs", f"{name}_inputs")
    lines += _field("parameters", f"{name}_parameters" if indicator.parameters else "{}")
    lines += _field("has_kernels", "true" if indicator.kernels else "false")
    lines += _field("warm_up", _warm_up(indicator))
    lines += _field("output_min", _number(indicator.output_min))
    lines += _field("output_max", _number(indicator.output_max))
    lines += _field("size_min", str(indicator.size_min or 0))
    lines += _field("compute", f"{name}_compute")
    lines += _field("compute_with", f"{name}_compute_with" if indicator.kernels else "nullptr")
    lines.append("    },")
    return lines


def _source(table: Table) -> str:
    headers = sorted({i.header for i in table.indicators})
    lines = SOURCE_HEAD.format(notice=notice("c++"), includes="\n".join(f'#include "{h}"' for h in headers))
    lines = lines.split("\n")
    for indicator in table.indicators:
        lines += _definitions(indicator)
    # Constant-initialised, so that it is filled before any code of a
    # program runs, static initialisers included.
    lines.append("constexpr Indicator table[] = {")
    for indicator in table.indicators:
        lines += _entry(indicator)
    lines += ["};", ""]
    return "\n".join(lines) + SOURCE_TAIL


def generate(table: Table, root: Path) -> dict[str, str]:
    return {HEADER: _header(table), SOURCE: _source(table)}
