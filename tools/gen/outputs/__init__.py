"""The outputs: one module per face or layer, each writing its own files.

Every module in this package (but those starting with "_") is an output, found
here by name; adding a file is all it takes. A module defines

    def generate(table: Table, root: Path) -> dict[str, str]

returning {path relative to the repository root: whole text}; `root` is where
the hand-written files it splices into are read. It may also define

    TABLE_KEYS = {"indicator": {...}, "input": {...}, "parameter": {...}}

naming keys of table.toml that it reads and table.py does not know, so that
any other unknown key is still an error. A key every entry must have goes into
the sample entry of tests/generator/sample/ too (generated.sample_indicator
adds it to a copy of the table). Outputs must not depend on one another, on
the clock or on the machine: equal tables give equal bytes.
"""

from __future__ import annotations

import importlib
import pkgutil
from pathlib import Path
from types import ModuleType

from table import Table


def modules() -> list[ModuleType]:
    names = sorted(m.name for m in pkgutil.iter_modules(__path__) if not m.name.startswith("_"))
    return [importlib.import_module(f"{__name__}.{name}") for name in names]


def table_keys(found: list[ModuleType]) -> dict[str, set[str]]:
    keys: dict[str, set[str]] = {}
    for module in found:
        for level, names in getattr(module, "TABLE_KEYS", {}).items():
            keys.setdefault(level, set()).update(names)
    return keys


def generate_all(found: list[ModuleType], table: Table, root: Path) -> dict[str, str]:
    files: dict[str, str] = {}
    owner: dict[str, str] = {}
    for module in found:
        for path, text in module.generate(table, root).items():
            if path in files:
                raise ValueError(f"{path} is written by both outputs.{owner[path]} and {module.__name__}")
            files[path] = text
            owner[path] = module.__name__
    return dict(sorted(files.items()))
