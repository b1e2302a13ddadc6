"""src/indicators/folders.cmake: the indicator folders the build includes
(each holds a sources.cmake), in the order of their first indicator."""

from __future__ import annotations

from pathlib import Path

from formatting import notice
from table import Table

FOLDERS = "src/indicators/folders.cmake"


def generate(table: Table, root: Path) -> dict[str, str]:
    folders = list(dict.fromkeys(i.folder for i in table.indicators))
    lines = [notice("cmake"), "set(KQ_INDS_INDICATOR_FOLDERS", *(f"  {f}" for f in folders), ")"]
    return {FOLDERS: "\n".join(lines) + "\n"}
