"""The host's contract: the public header src/abi/kq_inds.h (declarations and
their comments), its C counterpart src/abi/kq_inds_c.h and
src/abi/entry_points.cpp (one thin wrapper per export)."""

from __future__ import annotations

from pathlib import Path

from formatting import COLUMNS, comment, notice, wrap_list
from table import SIZE_BOUND, Indicator, Table

HEADER = "src/abi/kq_inds.h"
C_HEADER = "src/abi/kq_inds_c.h"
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

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD. The cast keeps it a
// double where the compiler evaluates in more precision (x87): there the
// plain constant would compare unequal to the slots that hold it.
#define KQ_NO_VALUE static_cast<double>(3.4e38)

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
FLOATING_POINT_HEADER = "core/floating_point_scope.h"
ENTRY_SCOPE = "    const kq::FloatingPointScope floating_point;"

# How a host calls the exports and links them: the calling convention, the
# pointer types and the import libraries.
CALLING = """\
// Calling convention: the platform's C one, __cdecl on 32-bit x86 Windows
// (the caller removes the arguments; "YA" in the Microsoft names), the x64
// convention on 64-bit Windows, the System V ABI on Linux. KQ_INDS_CALL
// states it in every declaration and pointer type, so a host compiled with
// another default (/Gz, /Gr, /Gv, -mrtd) still calls, and names, the exports
// right. Each export has a pointer type, kq_<name>_fn, for a host that looks
// it up at run time (GetProcAddress, dlsym).
//
// Linking on Windows: kq_inds.lib is an import library in Microsoft's format
// for the MSVC ABI toolchains (MSVC's cl and link, clang-cl, lld-link), which
// give these declarations the DLL's own names. MinGW g++ gives them other
// (Itanium) names: it links libkq_inds.dll.a, which maps those onto the
// DLL's exports. A C program includes kq_inds_c.h instead of this header.
#if defined(_WIN32)
#define KQ_INDS_CALL __cdecl
#else
#define KQ_INDS_CALL
#endif
"""

C_PREAMBLE = """\
// kq_inds for C programs. The library's exports are C++ functions (kq_inds.h
// has the whole contract, for C++ hosts); this header declares the same ones
// for C under the symbols the library exports, given as asm labels, which
// GCC and Clang support: the Itanium names on Linux, the target's Microsoft
// names on Windows (a C program links kq_inds.lib; MinGW's ld reads it too).
// A compiler without asm labels (MSVC's cl) gets no declarations, only the
// symbol names (KQ_<NAME>_SYMBOL) and the pointer types, for GetProcAddress.
//
// The contract is kq_inds.h's: the input series, then `size`, then the integer
// parameters, then `out`; all `size` slots of `out` written, KQ_NO_VALUE for
// warm-up bars; a call that cannot compute sets every slot to +0.0 and
// rewrites "kq_inds.txt" in the current directory with one line naming the
// indicator and the reason. Each call computes in its own floating-point
// environment and gives the caller's back, flags included. The calling
// convention is __cdecl on 32-bit x86 Windows (KQ_INDS_CALL), the platform's C
// one elsewhere.
#ifndef KQ_INDS_C_H
#define KQ_INDS_C_H

#ifdef __cplusplus
#error "kq_inds_c.h is for C: a C++ program includes kq_inds.h"
#endif

// The warm-up marker, bit pattern 0x47EFF933C78CDFAD. The cast keeps it a
// double where the compiler evaluates in more precision (x87): there the
// plain constant would compare unequal to the slots that hold it.
#define KQ_NO_VALUE ((double)3.4e38)

#if defined(_WIN32)
#define KQ_INDS_CALL __cdecl
#else
#define KQ_INDS_CALL
#endif
"""

# The asm label that gives a declaration its symbol. GCC writes the label
# into its assembly as it stands, and the assembler takes a Microsoft name
# ('?', '@') only in quotes; Clang quotes it itself. Elsewhere the label is
# the symbol with the platform's prefix for C names (none on ELF), which
# the label bypasses.
C_LABELS = """\
#if defined(__GNUC__) || defined(__clang__)
#if defined(_WIN32) && !defined(__clang__)
#define KQ_INDS_C_LABEL(symbol) __asm__("\\"" symbol "\\"")
#elif defined(_WIN32)
#define KQ_INDS_C_LABEL(symbol) __asm__(symbol)
#else
#define KQ_INDS_C_STRING(prefix) #prefix
#define KQ_INDS_C_PREFIX(prefix) KQ_INDS_C_STRING(prefix)
#define KQ_INDS_C_LABEL(symbol) __asm__(KQ_INDS_C_PREFIX(__USER_LABEL_PREFIX__) symbol)
#endif
#endif
"""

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


def _pointer_type(indicator: Indicator) -> str:
    return f"{indicator.export}_fn"


def _declaration(indicator: Indicator) -> list[str]:
    lines = comment(f"{indicator.doc} {_requirements(indicator)}".strip(), width=79)
    lines += wrap_list(f"KQ_INDS_API void KQ_INDS_CALL {indicator.export}(", _parameters(indicator), ") noexcept;")
    lines += wrap_list(f"typedef void(KQ_INDS_CALL* {_pointer_type(indicator)})(", _parameters(indicator),
                       ") noexcept;")
    return lines


def _header(table: Table) -> str:
    lines = [notice("c++"), *PREAMBLE.rstrip("\n").split("\n")]
    lines += ["", *FLOATING_POINT.rstrip("\n").split("\n")]
    lines += ["", *CALLING.rstrip("\n").split("\n")]
    for indicator in table.indicators:
        lines += ["", *_declaration(indicator)]
    lines += ["", "#endif", ""]
    return "\n".join(lines)


def _symbol_macro(indicator: Indicator) -> str:
    return f"KQ_{indicator.export.removeprefix('kq_').upper()}_SYMBOL"


def _symbol_block(table: Table, field: str) -> list[str]:
    return [f'#define {_symbol_macro(i)} "{getattr(i.symbols, field)}"' for i in table.indicators]


def _c_header(table: Table) -> str:
    lines = [notice("c++"), *C_PREAMBLE.rstrip("\n").split("\n"), ""]
    lines += ["// The exported symbol of each function, for this target.",
              "#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))",
              *_symbol_block(table, "microsoft_x64"),
              "#elif defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))",
              *_symbol_block(table, "microsoft_x86"),
              "#elif defined(_WIN32)",
              '#error "kq_inds is built for x64 and x86 Windows"',
              "#else",
              *_symbol_block(table, "itanium"),
              "#endif",
              "",
              *C_LABELS.rstrip("\n").split("\n")]
    for indicator in table.indicators:
        parameters = _parameters(indicator)
        lines += ["", *comment(f"{indicator.doc} {_requirements(indicator)}".strip(), width=79)]
        lines += wrap_list(f"typedef void(KQ_INDS_CALL* {_pointer_type(indicator)})(", parameters, ");")
        lines += ["#ifdef KQ_INDS_C_LABEL"]
        head, label = f"void KQ_INDS_CALL {indicator.export}(", f"KQ_INDS_C_LABEL({_symbol_macro(indicator)});"
        declaration = wrap_list(head, parameters, f") {label}")
        if len(declaration) > 1 and len(wrap_list(head, parameters, ")")) == 1:
            # clang-format breaks before the label when the parameters fit on one line.
            declaration = [*wrap_list(head, parameters, ")"), f"    {label}"]
        lines += declaration
        lines += ["#endif"]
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
    return {HEADER: _header(table), C_HEADER: _c_header(table), ENTRY_POINTS: _entry_points(table)}
