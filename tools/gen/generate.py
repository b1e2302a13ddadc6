#!/usr/bin/env python3
"""Writes every file generated from src/indicators/table.toml.

    python3 tools/gen/generate.py            rewrite the generated files that changed
    python3 tools/gen/generate.py --check    list the stale ones and fail; write nothing
    --table PATH --root DIR                  another table, and the tree to write into
                                             (defaults: DIR/src/indicators/table.toml and
                                             this repository)

The outputs are the modules of tools/gen/outputs/ (see its __init__.py).
Python 3.11 standard library only.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import outputs  # noqa: E402
from formatting import SpliceError  # noqa: E402
from table import SOURCE, TableError, load  # noqa: E402

REPOSITORY = Path(__file__).resolve().parents[2]


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail listing stale files; write nothing")
    parser.add_argument("--table", type=Path, help=f"the table (default: ROOT/{SOURCE})")
    parser.add_argument("--root", type=Path, default=REPOSITORY, help="the tree to write into")
    args = parser.parse_args(argv)
    root = args.root.resolve()
    table_path = args.table or root / SOURCE

    found = outputs.modules()
    try:
        table = load(table_path, root, outputs.table_keys(found))
        files = outputs.generate_all(found, table, root)
    except (TableError, SpliceError, ValueError) as error:
        print(f"tools/gen: {error}", file=sys.stderr)
        return 2

    stale = []
    for path, text in files.items():
        target = root / path
        if not target.is_file() or target.read_bytes() != text.encode("utf-8"):
            stale.append(path)
    if args.check:
        if stale:
            print("tools/gen: stale generated files (run python3 tools/gen/generate.py):", file=sys.stderr)
            for path in stale:
                print(f"  {path}", file=sys.stderr)
            return 1
        return 0
    for path in stale:
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(files[path].encode("utf-8"))
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
