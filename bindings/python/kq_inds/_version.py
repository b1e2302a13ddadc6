"""The project version, read from the project() line of the source tree's CMakeLists.txt; an
installed package carries a copy of this file that CMake wrote with the version filled in."""

import re
from pathlib import Path


def _source_tree_version() -> str:
    text = (Path(__file__).resolve().parents[3] / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(kq_inds VERSION ([0-9.]+)", text, re.MULTILINE)
    if match is None:
        raise RuntimeError("CMakeLists.txt has no project(kq_inds VERSION ...) line")
    return match.group(1)


__version__ = _source_tree_version()
