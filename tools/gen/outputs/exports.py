"""The export list, src/abi/export_table.txt: one line per export with its
ordinal and decorated names. CMake makes the module-definition files and the
tests' lists from it (cmake/export_table.cmake); it also ships with the
Windows DLL."""

from __future__ import annotations

from pathlib import Path

from formatting import notice
from table import Table

EXPORT_TABLE = "src/abi/export_table.txt"


def generate(table: Table, root: Path) -> dict[str, str]:
    lines = [
        notice("text"),
        "# The library's exports, one per line:",
        "# ordinal  name  Itanium symbol (ELF, MinGW)  Microsoft symbol for x64, then for x86 (what the host looks up)",
    ]
    for i in table.indicators:
        lines.append(f"{i.ordinal} {i.export} {i.symbols.itanium} {i.symbols.microsoft_x64} {i.symbols.microsoft_x86}")
    return {EXPORT_TABLE: "\n".join(lines) + "\n"}
