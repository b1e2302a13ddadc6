"""Text helpers the outputs share: the generated-file line, C++ laid out the
way clang-format leaves it (.clang-format: 120 columns), comments, and
sections of hand-written files."""

from __future__ import annotations

import textwrap
from pathlib import Path

from table import SOURCE

NOTICE = f"Generated from {SOURCE} by tools/gen; do not edit."
COLUMNS = 120


class SpliceError(Exception):
    """A hand-written file lacks the markers of its generated section."""


def notice(syntax: str) -> str:
    """The first line of every generated file, in its comment syntax."""
    forms = {"c++": f"// {NOTICE}", "cmake": f"# {NOTICE}", "text": f"# {NOTICE}", "def": f"; {NOTICE}",
             "markdown": f"<!-- {NOTICE} -->", "yaml": f"# {NOTICE}"}
    return forms[syntax]


def cxx_string(text: str) -> str:
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'"{escaped}"'


def wrap_list(head: str, items: list[str], tail: str, limit: int = COLUMNS) -> list[str]:
    """`head` item, item, ... `tail`, filled greedily into lines of `limit`
    columns, continuations aligned after `head` (the open bracket)."""
    indent = " " * len(head)
    lines: list[str] = []
    line = head
    for n, item in enumerate(items):
        piece = item + (", " if n + 1 < len(items) else tail)
        if line not in (head, indent) and len(line + piece.rstrip()) > limit:
            lines.append(line.rstrip())
            line = indent
        line += piece
    if not items:
        line += tail
    lines.append(line.rstrip())
    return lines


def wrap_string(column: int, text: str, tail: str = "", limit: int = COLUMNS) -> list[str]:
    """A string literal starting at `column`, broken after spaces into pieces
    that fit as clang-format breaks them; `tail` follows the last piece."""
    pieces: list[str] = []
    rest = text
    while len(cxx_string(rest)) + len(tail) > limit - column:
        room = limit - column - 2
        cut = rest.rfind(" ", 0, room)
        if cut <= 0:
            break
        pieces.append(rest[: cut + 1])
        rest = rest[cut + 1:]
    pieces.append(rest)
    literals = [cxx_string(p) for p in pieces]
    literals[-1] += tail
    return literals


def comment(text: str, prefix: str = "// ", width: int = 80) -> list[str]:
    """One paragraph as comment lines of at most `width` columns. A range
    such as "0 .. period-1" stays on one line."""
    glue = "\x00"
    lines = textwrap.wrap(text.replace(" .. ", f"{glue}..{glue}"), width - len(prefix), break_long_words=False,
                          break_on_hyphens=False)
    return [prefix + line.replace(glue, " ") for line in lines]


def splice(root: Path, path: str, begin: str, end: str, body: list[str]) -> str:
    """The hand-written file `path` with the lines between its `begin` and
    `end` marker lines replaced by `body`, indented like the begin marker."""
    file = root / path
    try:
        lines = file.read_text(encoding="utf-8").split("\n")
    except OSError as error:
        raise SpliceError(f"{path}: {error.strerror}") from error
    stripped = [line.strip() for line in lines]
    if stripped.count(begin) != 1 or stripped.count(end) != 1 or stripped.index(begin) > stripped.index(end):
        raise SpliceError(f"{path}: needs one line {begin!r} and after it one line {end!r}")
    first, last = stripped.index(begin), stripped.index(end)
    indent = lines[first][: len(lines[first]) - len(lines[first].lstrip())]
    return "\n".join(lines[: first + 1] + [indent + line if line else line for line in body] + lines[last:])
