"""Prints the speed tables of docs/speed.md from Google Benchmark's JSON.

Each window export has one row per length and period: bars per second of
its straightforward form, of its SSE2 kernel and of the export as a host
calls it (the fastest kernel the processor runs), and how many times faster
the export is than the straightforward form in the same run. The Mobility
Oscillator has a table of its own: its forms, the share of bars that reused
their columns, and how many times the cost of its ordered sums alone the
export takes. The widest kernels forced (AVX2 and AVX-512) have one of
their own too: one row per export and period, and the ratio.
"""

import json
import re
import subprocess
import sys

NAME = re.compile(r"^(?P<export>\w+)/(?P<form>\w+)/bars:(?P<bars>\d+)/period:(?P<period>\d+)$")
MOBILITY = re.compile(
    r"^BM_Mobility(?P<what>Kernel/\w+|Oscillator|OrderedSums)/series:(?P<series>\d)/bars:(?P<bars>\d+)"
    r"/period:(?P<period>\d+)/resolution:(?P<resolution>\d+)$")
MOBILITY_SERIES = {0: "random walk", 1: "trending"}
WIDE = re.compile(r"^(?P<export>\w+)/wide/(?P<kernel>\w+)/bars:(?P<bars>\d+)/period:(?P<period>\d+)$")


def machine():
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return "unknown machine"
    fields = dict(line.split(":", 1) for line in lscpu.splitlines() if ":" in line)
    model = fields.get("Model name", "unknown").strip()
    cores = fields.get("CPU(s)", "?").strip()
    return f"{model}, {cores} CPUs"


def rate(run):
    return run["items_per_second"] / 1e6


def print_mobility(cases):
    print("\n| series | bars | period / resolution | straightforward | SSE2 | export | export / straightforward "
          "| bars reusing columns | ordered sums alone | export cost / sums cost |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for (series, bars, period, resolution), forms in sorted(cases.items()):
        speed = {form: rate(run) for form, run in forms.items()}
        cells = [f"{speed[form]:.2f}" if form in speed else "" for form in ("reference", "sse2", "Oscillator")]
        ratio = f"{speed['Oscillator'] / speed['reference']:.1f}x" if {"reference", "Oscillator"} <= speed.keys() else ""
        reused = forms.get("Oscillator", {}).get("reused")
        sums = speed.get("OrderedSums")
        cost = f"{sums / speed['Oscillator']:.1f}x" if sums and "Oscillator" in speed else ""
        print(f"| {MOBILITY_SERIES.get(series, series)} | {bars:,} | {period} / {resolution} | " + " | ".join(cells)
              + f" | {ratio} | {f'{reused:.0%}' if reused is not None else ''} | "
              + (f"{sums:.1f}" if sums else "") + f" | {cost} |")
    print("\nThe Mobility Oscillator, millions of bars per second.")


def print_windows(rows):
    print("| export | bars | period | straightforward | SSE2 | export | export / straightforward |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for (export, bars, period), forms in sorted(rows.items()):
        cells = [f"{forms[form]:.1f}" if form in forms else "" for form in ("reference", "sse2", "export")]
        ratio = f"{forms['export'] / forms['reference']:.1f}x" if "reference" in forms and "export" in forms else ""
        print(f"| `{export}` | {bars:,} | {period} | " + " | ".join(cells) + f" | {ratio} |")
    print("\nMillions of bars per second.")


def print_wide(wide):
    print("\n| export | bars | period | AVX2 | avx512 | avx512 / AVX2 |")
    print("|---|---:|---:|---:|---:|---:|")
    for (export, bars, period), kernels in sorted(wide.items()):
        cells = [f"{kernels[k]:.1f}" if k in kernels else "" for k in ("avx2", "avx512")]
        ratio = f"{kernels['avx512'] / kernels['avx2']:.2f}x" if len(kernels) == 2 else ""
        print(f"| `{export}` | {bars:,} | {period} | " + " | ".join(cells) + f" | {ratio} |")
    print("\nMillions of bars per second, both kernels forced.")


def main(path):
    with open(path) as file:
        report = json.load(file)
    # With --benchmark_repetitions the median stands for a case.
    runs = {}
    for run in report["benchmarks"]:
        if "items_per_second" not in run:
            continue
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                runs[run["run_name"]] = run
        else:
            runs.setdefault(run.get("run_name", run["name"]), run)
    rows = {}
    mobility = {}
    wide = {}
    other = []
    for name, run in runs.items():
        match = WIDE.match(name)
        if match:
            key = (match["export"], int(match["bars"]), int(match["period"]))
            wide.setdefault(key, {})[match["kernel"]] = rate(run)
            continue
        match = MOBILITY.match(name)
        if match:
            key = (int(match["series"]), int(match["bars"]), int(match["period"]), int(match["resolution"]))
            mobility.setdefault(key, {})[match["what"].removeprefix("Kernel/")] = run
            continue
        match = NAME.match(name)
        if not match:
            other.append((name, run))
            continue
        key = (match["export"], int(match["bars"]), int(match["period"]))
        rows.setdefault(key, {})[match["form"]] = rate(run)

    context = report["context"]
    print(f"\n{machine()}; {context.get('date', '')}\n")
    if rows:
        print_windows(rows)
    if wide:
        print_wide(wide)
    if mobility:
        print_mobility(mobility)
    for name, run in other:
        print(f"- {name}: {rate(run):.2f} M bars/s")


if __name__ == "__main__":
    main(sys.argv[1])
