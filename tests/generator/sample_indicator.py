#!/usr/bin/python3
"""Adds an indicator the way docs/contributing.md says, on a copy of the tree,
and proves that what the generator makes of it compiles and runs.

    sample_indicator.py --root SRC --work DIR --cxx CXX --core LIB [--nm NM] [--flags F1|F2|...]

The sample (sample/) is a table entry, its folder under src/indicators/ and its
page. On a copy of SRC in DIR the entry is appended to the table, the folder and
page put in place and tools/gen run (and --check must then pass, and fail on a
file edited by hand); then the generated api and abi layers and
the sample are compiled with CXX and the project's flags, linked with the core
library LIB (kq_inds_core_static) and run: sample/main.cpp calls the sample
through the C++ table and through its export. With NM, the export's object must
define exactly the Itanium symbols of the generated export list.
"""

import argparse
import re
import shlex
import shutil
import subprocess
import sys
import tomllib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SAMPLE = HERE / "sample"


def run(command, **options):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, **options)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}{result.stderr}")
    return result.stdout


def add_sample(tree):
    table = tree / "src" / "indicators" / "table.toml"
    with open(table, "rb") as file:
        next_ordinal = len(tomllib.load(file)["indicator"]) + 1
    entry = (SAMPLE / "table_entry.toml").read_text()
    entry, count = re.subn(r"(?m)^ordinal = \d+$", f"ordinal = {next_ordinal}", entry)
    assert count == 1
    with open(table, "a") as file:
        file.write(entry)
    shutil.copytree(SAMPLE / "copy_series", tree / "src" / "indicators" / "copy_series")
    shutil.copy(SAMPLE / "kq_copy.md", tree / "docs" / "indicators" / "kq_copy.md")
    return table


def expect_in(path, text):
    if text not in path.read_text():
        sys.exit(f"{path}: the generator left out {text!r}")


def sources_of(folder):
    """The files that the folder's sources.cmake hands the build (AVX2 units aside)."""
    found = re.search(r"kq_inds_indicator_sources\(([^)]*)\)", (folder / "sources.cmake").read_text())
    words = found.group(1).split()
    if "AVX2" in words:
        words = words[: words.index("AVX2")]
    return [folder / word for word in words]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--core", type=Path, required=True)
    parser.add_argument("--nm")
    parser.add_argument("--flags", default="", help="the compiler flags, separated by '|'")
    parser.add_argument("--build-flags", default="",
                        help="the build's own flags for compiling and linking (CMAKE_CXX_FLAGS: a sanitizer's)")
    args = parser.parse_args()
    build_flags = shlex.split(args.build_flags)
    flags = [flag for flag in args.flags.split("|") if flag] + build_flags

    shutil.rmtree(args.work, ignore_errors=True)
    tree = args.work / "tree"
    shutil.copytree(args.root, tree, ignore=shutil.ignore_patterns(".git", "build", "node_modules", "__pycache__"))
    table = add_sample(tree)

    generate = [sys.executable, args.root / "tools" / "gen" / "generate.py", "--table", table, "--root", tree]
    run(generate)
    run(generate + ["--check"])  # a second run finds nothing to do
    # and --check names a file edited by hand, leaving it as it is.
    edited = tree / "src" / "indicators" / "folders.cmake"
    edited.write_text(edited.read_text() + "# edited\n")
    check = subprocess.run([str(c) for c in generate + ["--check"]], capture_output=True, text=True)
    if check.returncode != 1 or "src/indicators/folders.cmake" not in check.stderr or "# edited" not in edited.read_text():
        sys.exit(f"--check did not report the edited folders.cmake alone:\n{check.stderr}")
    run(generate)
    expect_in(tree / "src" / "indicators" / "folders.cmake", "  copy_series\n")
    expect_in(tree / "src" / "abi" / "export_table.txt", " kq_copy _Z7kq_copyPdiS_ ")
    expect_in(tree / "docs" / "indicators" / "index.md", "[kq_copy](kq_copy.md)")
    expect_in(tree / "mkdocs.yml", "- kq_copy: indicators/kq_copy.md")

    src = tree / "src"
    units = [src / "api" / "indicator_table.cpp", src / "abi" / "entry_points.cpp", src / "abi" / "refusal.cpp",
             *sources_of(src / "indicators" / "copy_series"), SAMPLE / "main.cpp"]
    objects = []
    for number, unit in enumerate(units):
        target = args.work / f"{number}_{unit.stem}.o"
        run([args.cxx, "-std=c++20", *flags, f"-I{src}", f"-I{src / 'abi'}", "-c", unit, "-o", target])
        objects.append(target)
    program = args.work / "sample_indicator"
    run([args.cxx, *build_flags, *objects, args.core, "-o", program])

    if args.nm:
        listing = run([args.nm, "--defined-only", "--format=posix", objects[1]])
        defined = {line.split()[0] for line in listing.splitlines() if line.split()[1:2] == ["T"]}
        rows = [line.split() for line in (src / "abi" / "export_table.txt").read_text().splitlines()]
        expected = {row[2] for row in rows if row and not row[0].startswith("#")}
        if defined != expected:
            sys.exit(f"entry_points.cpp defines {sorted(defined)}\n  the export list says {sorted(expected)}")

    run_dir = args.work / "run"
    run_dir.mkdir()
    print(run([program], cwd=run_dir), end="")


if __name__ == "__main__":
    main()
