"""The host's contract: the public header src/abi/kq_inds.h (declarations and
their comments) and src/abi/entry_points.cpp (one thin wrapper per export)."""

from __future__ import annotations

from pathlib import Path

from formatting import COLUMNS, comment, notice, wrap_list
from table import SIZE_BOUND, Indicator, Table

HEADER = "src/abi/kq_inds.h"
ENTRY_POINTS = "src/abi/entry_points.cpp"

PREAMBLE = """\
// kq_inds: technical-analysis indicators for hosts that load the library and
// call one export at a time.
//
// Every export follows one contract:
//  - Arguments: the input series, then `size`, then the indicator's integer
//    parameters, then `out`. Series are arrays of `size` doubles, element 0 the
//    oldest bar; inputs are only read.
//  - `out` receives all `size` slots: KQ_NO_VALUE for warm-up bars, a value
//    for every later bar.
//  - A call that cannot compute sets all `size` slots of `out` to +0.0 and
//    rewrites "kq_inds.txt" in the current directory with one line naming the
//    indicator and the reason. A successful call leaves that file alone.
//  - No state is kept between calls; calls from several threads do not
//    disturb one another (only the log file is shared).
//
// The pointer parameters are `T* const`: that is part of the exported symbol
// names on Windows, where the host finds the exports by those names. No
// exception leaves an export (noexcept changes no symbol name).
#ifndef KQ_INDS_H
#define KQ_INDS_H

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD.
#define KQ_NO_VALUE 3.4e38

#if defined(_WIN32)
// The module-definition file is the export table; an attribute here would add
// a second, differently named export.
#define KQ_INDS_API
#else
#define KQ_INDS_API __attribute__((visibility("default")))
#endif
"""

# The floating-point guarantee, after the preamble; each entry point opens
# ENTRY_SCOPE first, so that it holds on every return path.
FLOATING_POINT = """\
// Floating point: whatever the caller's floating-point environment, every
// export computes with round to nearest, every exception masked (a 0/0 gives
// NaN, never a trap) and no flush-to-zero or denormals-are-zero, so its bits
// are the documented ones. Before it returns, the caller's environment is
// back as it was, exception flags included: MXCSR on x86, on 32-bit x86 also
// the x87 control and status words, FPCR and FPSR on ARM64.
"""
FLOATING_POINT_HEADER = "abi/floating_point_scope.h"
ENTRY_SCOPE = "    const kq::abi::FloatingPointScope floating_point;"

ENTRY_PREAMBLE = """\
// The exported entry points, in ordinal order: each hands its arguments to
// its indicator and, on a refusal, takes the host's failure path.
{includes}

static_assert(KQ_NO_VALUE == kq::NO_VALUE, "the public marker is the core's");

// A 32-bit x86 caller (Windows x86 above all) guarantees the stack only
// 4-byte alignment, and SSE2 code may keep 16-byte values on it. Each entry
// point realigns the stack once, so everything it calls may rely on the
// compiler's 16-byte boundary whatever the host does.
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define KQ_INDS_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KQ_INDS_ENTRY
#endif
"""


def _parameters(indicator: Indicator) -> list[str]:
    """The export's parameter list: `T* const` pointers decide its symbol names."""
    listed = [f"int* const {i.name}" if i.is_int else f"double* const {i.name}" for i in indicator.inputs]
    listed.append("int size")
    listed += [f"int {p.name}" for p in indicator.parameters]
    listed.append("double* const out")
    return listed


def _argument_names(indicator: Indicator) -> list[str]:
    return [i.name for i in indicator.inputs] + ["size"] + [p.name for p in indicator.parameters] + ["out"]


def _requirements(indicator: Indicator) -> str:
    """What a call needs, as one sentence of C conditions; "" when nothing."""
    clauses = []
    bounded_by_size = [p for p in indicator.parameters if p.max == SIZE_BOUND]
    implied = max((p.min + 1 for p in bounded_by_size), default=None)
    if indicator.size_min is not None and (implied is None or indicator.size_min > implied):
        clauses.append(f"size >= {indicator.size_min}")
    for item in indicator.integers:
        if item.min is not None:
            clauses.append(f"every {item.name}[i] >= {item.min}")
    for p in indicator.parameters:
        if p.max is None:
            clauses.append(f"{p.name} >= {p.min}")
        elif p.max == SIZE_BOUND:
            clauses.append(f"{p.min} <= {p.name} < size")
        else:
            clauses.append(f"{p.min} <= {p.name} <= {p.max}")
    if not clauses:
        return ""
    listed = clauses[0] if len(clauses) == 1 else ", ".join(clauses[:-1]) + " and " + clauses[-1]
    return f"Requires {listed}."


def _declaration(indicator: Indicator) -> list[str]:
    lines = comment(f"{indicator.doc} {_requirements(indicator)}".strip(), width=79)
    lines += wrap_list(f"KQ_INDS_API void {indicator.export}(", _parameters(indicator), ") noexcept;")
    return lines


def _header(table: Table) -> str:
    lines = [notice("c++"), *PREAMBLE.rstrip("\n").split("\n")]
    lines += ["", *FLOATING_POINT.rstrip("\n").split("\n")]
    for indicator in table.indicators:
        lines += ["", *_declaration(indicator)]
    lines += ["", "#endif", ""]
    return "\n".join(lines)


def _entry_point(indicator: Indicator) -> list[str]:
    lines = wrap_list(f"KQ_INDS_ENTRY void {indicator.export}(", _parameters(indicator), ") noexcept")
    call = f"kq::{indicator.function}({', '.join(_argument_names(indicator))})"
    condition = f"    if (const kq::Status status = {call}; !status)"
    refusal = "kq::abi::refuse(out, size, status);"
    body = [f"{condition} {refusal}"] if len(f"{condition} {refusal}") <= COLUMNS else [condition, f"        {refusal}"]
    return [*lines, "{", ENTRY_SCOPE, *body, "}"]


def _entry_points(table: Table) -> str:
    headers = {"abi/refusal.h", "core/no_value.h", "kq_inds.h", FLOATING_POINT_HEADER}
    headers |= {i.header for i in table.indicators}
    includes = "\n".join(f'#include "{h}"' for h in sorted(headers))
    lines = [notice("c++"), *ENTRY_PREAMBLE.format(includes=includes).rstrip("\n").split("\n")]
    for indicator in table.indicators:
        lines += ["", *_entry_point(indicator)]
    lines.append("")
    return "\n".join(lines)


def generate(table: Table, root: Path) -> dict[str, str]:
    return {HEADER: _header(table), ENTRY_POINTS: _entry_points(table)}
