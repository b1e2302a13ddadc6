"""The documentation's lists of indicators: the table of docs/indicators/index.md
and the Indicators section of mkdocs.yml's navigation; and on every indicator's
page what is promised of its bits on each platform. Each between marker lines
of a hand-written file."""

from __future__ import annotations

import posixpath
import re
from pathlib import Path

from formatting import notice, splice
from table import NO_WARMUP, PER_BAR_WARMUP, SIZE_BOUND, Indicator, Parameter, Table

INDEX = "docs/indicators/index.md"
MKDOCS = "mkdocs.yml"
DOCS_DIR = "docs"

INDEX_END = "<!-- End of the generated table. -->"
MKDOCS_END = "# End of the generated list."
PROMISE_END = "<!-- End of the generated promise. -->"
PLATFORMS = "docs/platforms.md"

# The same words on every page, README.md and docs/index.md.
PROMISE = [
    "**The same bits on every platform.** Every value that is not NaN, and every",
    "log line, is identical on every platform and with every kernel; a NaN is NaN in",
    "the same slots everywhere. Its sign and payload are identical across the kernels",
    "of one processor family, and follow that processor's rules for NaNs",
    "([Platforms]({link})): 0/0 gives a negative NaN on x86 and a positive one",
    "on ARM.",
]

MINUS = "\u2212"
ELLIPSIS = "\u2026"


def _expression(text: str, names: set[str]) -> str:
    """An expression of the table ("size - 1", "period - 1") as the pages write it."""
    words = [f"`{w}`" if w in names else (MINUS if w == "-" else w) for w in text.split()]
    return " ".join(words)


def _number(value: float) -> str:
    text = str(int(value)) if value == int(value) else repr(value)
    return text.replace("-", MINUS)


def _parameter(parameter: Parameter, names: set[str]) -> str:
    name = f"`{parameter.name}`"
    if parameter.max is None:
        return f"{name} \u2265 {_number(parameter.min)}"
    if isinstance(parameter.max, int):
        upper = _number(parameter.max)
    else:
        upper = _expression(parameter.max, names)
    return f"{name} {_number(parameter.min)} {ELLIPSIS} {upper}"


def _row(indicator: Indicator) -> str:
    names = {p.name for p in indicator.parameters} | {"size"}
    page = posixpath.relpath(indicator.page, posixpath.dirname(INDEX))
    inputs = []
    for item in indicator.inputs:
        text = item.name
        if item.column and item.column != item.name:
            text += f" ({item.column})"
        if item.min is not None:
            text += f" (each \u2265 {_number(item.min)})"
        inputs.append(text)
    bars = "any" if indicator.size_min is None else f"\u2265 {indicator.size_min}"
    parameters = ", ".join(_parameter(p, names) for p in indicator.parameters) or "none"
    if indicator.warmup == NO_WARMUP:
        warmup = "none"
    elif indicator.warmup == PER_BAR_WARMUP:
        warmup = indicator.warmup_note
    else:
        warmup = _expression(indicator.warmup, names)
    if indicator.output_min is not None and indicator.output_max is not None:
        output = f"{_number(indicator.output_min)} {ELLIPSIS} {_number(indicator.output_max)}"
    else:
        output = indicator.output_note
    cells = [f"[{indicator.export}]({page})", str(indicator.ordinal), indicator.name, ", ".join(inputs), bars,
             parameters, warmup, output]
    return "| " + " | ".join(cells) + " |"


def _index(table: Table, root: Path) -> str:
    body = [
        "| export | ordinal | indicator | inputs | bars | parameters | warm-up bars | range |",
        "|---|---|---|---|---|---|---|---|",
        *(_row(i) for i in table.indicators),
    ]
    return splice(root, INDEX, notice("markdown"), INDEX_END, body)


def _navigation(table: Table, root: Path) -> str:
    body = []
    for indicator in table.indicators:
        page = posixpath.relpath(indicator.page, DOCS_DIR)
        # Written as plain YAML scalars, which these characters keep them.
        if not re.match(r"^[A-Za-z0-9_][A-Za-z0-9_/.-]*\.md$", page):
            raise ValueError(f"{indicator.export}: page {indicator.page} is not a Markdown file under {DOCS_DIR}/")
        body.append(f"- {indicator.export}: {page}")
    return splice(root, MKDOCS, notice("yaml"), MKDOCS_END, body)


def _promise(indicator: Indicator, root: Path) -> str:
    link = posixpath.relpath(PLATFORMS, posixpath.dirname(indicator.page))
    body = [line.replace("{link}", link) for line in PROMISE]
    return splice(root, indicator.page, notice("markdown"), PROMISE_END, body)


def generate(table: Table, root: Path) -> dict[str, str]:
    files = {INDEX: _index(table, root), MKDOCS: _navigation(table, root)}
    for indicator in table.indicators:
        files[indicator.page] = _promise(indicator, root)
    return files
