#!/usr/bin/python3
"""Holds the indicator pages (docs/indicators/) to the code.

    check_pages.py messages --root SRC
        every message an indicator's source can log stands on its export's page, the checks
        of one sequence in the order they run, and the page lists no message the source does
        not have; every export of the indicator table has a page with the sections every page
        has, linked from the index.
    check_pages.py examples --root SRC --kq KQ --library LIB --cxx CXX [--update]
        the C++, kq and Python examples of every page run and print exactly what the page
        shows; --update writes what they print into the pages instead.

The Python examples run in this interpreter: PYTHONPATH must reach the kq_inds package under
test (a build's, <build>/bindings/python).
"""

import argparse
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile
import tomllib
import traceback
from dataclasses import dataclass
from pathlib import Path

SECTIONS = [
    "What it measures",
    "How to read it",
    "The computation",
    "Parameters",
    "Warm-up",
    "Special values",
    "Messages",
    "Chart",
    "From C++",
    "From kq",
    "From Python",
]

STRING_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MESSAGE = re.compile(r"^([A-Za-z_ ]+)::\S")
FENCE = re.compile(r"^```\s*([\w+-]*)\s*$")
FILE_MARKER = re.compile(r"^<!-- file (\S+) -->$")


def indicator_table(root):
    with open(root / "src" / "indicators" / "table.toml", "rb") as file:
        return tomllib.load(file)["indicator"]


def exports_of_table(root):
    return [entry["export"] for entry in indicator_table(root)]


def tags_of_table(root):
    """The tag each export puts before "::" in its messages. A message with any other tag fails
    the check, so a new indicator cannot log unseen."""
    return {entry["tag"]: entry["export"] for entry in indicator_table(root)}


def check_sequences(text):
    """The message literals of each `first_refusal(...)` call: checks listed in the order they run."""
    sequences = []
    for start in re.finditer(r"\bfirst_refusal\(", text):
        depth, index = 1, start.end()
        while depth and index < len(text):
            literal = STRING_LITERAL.match(text, index)
            if literal:
                index = literal.end()
                continue
            depth += {"(": 1, ")": -1}.get(text[index], 0)
            index += 1
        sequences.append([literal for literal in STRING_LITERAL.findall(text[start.end():index])
                          if MESSAGE.match(literal)])
    return sequences


def logged_messages(root):
    """Every message literal in the library's sources, by export, in source order, and the
    sequences of checks whose order the pages must keep."""
    tags = tags_of_table(root)
    messages = {export: [] for export in tags.values()}
    sequences = []
    problems = []
    sources = sorted(path for folder in ("src",) for path in (root / folder).rglob("*")
                     if path.suffix in (".cpp", ".h", ".inc"))
    for path in sources:
        sequences.extend(check_sequences(path.read_text()))
        for literal in STRING_LITERAL.findall(path.read_text()):
            found = MESSAGE.match(literal)
            if not found:
                continue
            export = tags.get(found.group(1))
            if export is None:
                problems.append(f"{path.relative_to(root)}: message with an unknown tag: {literal}")
            elif literal not in messages[export]:
                messages[export].append(literal)
    return messages, sequences, problems


def sections(text):
    """The page's level-2 headings and the text under each."""
    parts = re.split(r"^## (.+)$", text, flags=re.MULTILINE)
    return dict(zip(parts[1::2], parts[2::2])), parts[1::2]


def check_messages(root):
    pages = root / "docs" / "indicators"
    messages, sequences, problems = logged_messages(root)
    index = (pages / "index.md").read_text()
    for export in exports_of_table(root):
        page = pages / f"{export}.md"
        if not page.exists():
            problems.append(f"{export}: no page {page.relative_to(root)}")
            continue
        if f"({export}.md)" not in index:
            problems.append(f"{export}: not linked from docs/indicators/index.md")
        text = page.read_text()
        body, headings = sections(text)
        if headings != SECTIONS:
            problems.append(f"{page.name}: sections {headings}, expected {SECTIONS}")
            continue
        shown = re.findall(r"`([^`\n]*::[^`\n]*)`", body["Messages"])
        for message in messages.get(export, []):
            if message not in shown:
                problems.append(f"{page.name}: the library can log '{message}', the page does not list it")
        for message in shown:
            if message not in messages.get(export, []):
                problems.append(f"{page.name}: lists '{message}', which the library never logs")
        for sequence in sequences:
            listed = [message for message in shown if message in sequence]
            if set(listed) == set(sequence) and listed != sequence:
                problems.append(f"{page.name}: lists {listed}, but the checks run in the order {sequence}")
        if not messages.get(export):
            problems.append(f"{export}: no message found in the sources")
    return problems


@dataclass
class Block:
    info: str
    lines: list  # the lines inside the fences
    start: int  # index of the first line inside, in the page's lines
    file_name: str = ""


def fenced_blocks(lines):
    blocks = []
    marker = ""
    index = 0
    while index < len(lines):
        opened = FENCE.match(lines[index])
        named = FILE_MARKER.match(lines[index])
        if named:
            marker = named.group(1)
        elif opened:
            end = index + 1
            while end < len(lines) and lines[end].rstrip() != "```":
                end += 1
            blocks.append(Block(opened.group(1), lines[index + 1:end], index + 1, marker))
            marker = ""
            index = end
        elif lines[index].strip():
            marker = ""
        index += 1
    return blocks


class Run:
    """Runs one page's examples in a directory of its own; collects the outputs that differ."""

    def __init__(self, page, directory, arguments):
        self.page = page
        self.directory = directory
        self.arguments = arguments
        self.replacements = []  # (block, new lines)
        self.problems = []
        self.python_globals = {}

    def compare(self, what, block, actual):
        if actual != block.lines:
            self.replacements.append((block, actual))
            shown = "\n".join(block.lines)
            printed = "\n".join(actual)
            self.problems.append(f"{self.page.name}:{block.start}: {what} prints\n{printed}\nbut the page shows\n{shown}")

    def cpp(self, program, output):
        source = self.directory / "example.cpp"
        source.write_text("\n".join(program.lines) + "\n")
        library = Path(self.arguments.library)
        binary = self.directory / "example"
        built = subprocess.run(
            [self.arguments.cxx, "-std=c++20", "-ffp-contract=off", "-Wall", "-Wextra", "-Werror",
             f"-I{self.arguments.root / 'src' / 'abi'}", str(source), str(library), f"-Wl,-rpath,{library.parent}",
             "-o", str(binary)], capture_output=True, text=True)
        if built.returncode != 0:
            self.problems.append(f"{self.page.name}:{program.start}: the C++ example does not build:\n{built.stderr}")
            return
        ran = subprocess.run([str(binary)], cwd=self.directory, capture_output=True, text=True)
        self.compare("the C++ example", output, ran.stdout.splitlines())

    def console(self, block):
        environment = dict(os.environ, PATH=f"{Path(self.arguments.kq).parent}{os.pathsep}{os.environ['PATH']}")
        actual = []
        for line in block.lines:
            if not line.startswith("$ "):
                continue
            actual.append(line)
            ran = subprocess.run(line[2:], shell=True, cwd=self.directory, env=environment, text=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            actual.extend(ran.stdout.splitlines())
        self.compare("the kq example", block, actual)

    def python(self, block):
        actual = []
        statements = []
        for line in block.lines:
            if line.startswith(">>> "):
                statements.append([line[4:]])
            elif line.startswith("... ") and statements:
                statements[-1].append(line[4:])
        for statement in statements:
            actual.append(">>> " + statement[0])
            actual.extend("... " + line for line in statement[1:])
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                try:
                    exec(compile("\n".join(statement) + "\n", "<page>", "single"), self.python_globals)
                except Exception as error:  # shown as the interpreter shows it
                    print("Traceback (most recent call last):\n  ...")
                    print(traceback.format_exception_only(type(error), error)[-1], end="")
            actual.extend(printed.getvalue().splitlines())
        self.compare("the Python example", block, actual)

    def run(self, text):
        lines = text.splitlines()
        blocks = fenced_blocks(lines)
        previous = Path.cwd()
        os.chdir(self.directory)  # the Python examples' log file goes there too
        try:
            for position, block in enumerate(blocks):
                if block.file_name:
                    (self.directory / block.file_name).write_text("\n".join(block.lines) + "\n")
                elif block.info == "cpp":
                    following = blocks[position + 1] if position + 1 < len(blocks) else None
                    if following is None or following.info != "text":
                        self.problems.append(f"{self.page.name}:{block.start}: a C++ example needs a text block "
                                             "with its output after it")
                    else:
                        self.cpp(block, following)
                elif block.info == "console":
                    self.console(block)
                elif block.info == "pycon":
                    self.python(block)
        finally:
            os.chdir(previous)
        for block, actual in sorted(self.replacements, key=lambda item: -item[0].start):
            lines[block.start:block.start + len(block.lines)] = actual
        return "\n".join(lines) + "\n"


def check_examples(arguments):
    problems = []
    pages = sorted((arguments.root / "docs" / "indicators").glob("kq_*.md"))
    for page in pages:
        with tempfile.TemporaryDirectory(prefix=f"{page.stem}.") as directory:
            run = Run(page, Path(directory), arguments)
            updated = run.run(page.read_text())
        if arguments.update and run.replacements:
            page.write_text(updated)
            print(f"updated {page.relative_to(arguments.root)}")
        elif not arguments.update:
            problems.extend(run.problems)
        else:
            problems.extend(problem for problem in run.problems if "does not build" in problem)
    if not pages:
        problems.append("no pages found")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=("messages", "examples"))
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2])
    parser.add_argument("--kq")
    parser.add_argument("--library")
    parser.add_argument("--cxx", default="c++")
    parser.add_argument("--update", action="store_true")
    arguments = parser.parse_args()
    arguments.root = arguments.root.resolve()
    for tool in ("kq", "library"):
        if getattr(arguments, tool):
            setattr(arguments, tool, str(Path(getattr(arguments, tool)).resolve()))
    problems = check_messages(arguments.root) if arguments.check == "messages" else check_examples(arguments)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
