"""Times each export of the native library over the bars the wasm benchmark wrote, the same
calls in the same order, and prints bars per second as JSON: the native side of
wasm_vs_native.mjs. Calls the exports through ctypes by their symbols, with no binding between."""
import ctypes
import json
import sys
import time

import numpy as np

library_path, table_path, bars_path, size_text, rounds_text = sys.argv[1:]
size, rounds = int(size_text), int(rounds_text)
bars = np.fromfile(bars_path, dtype=np.float64).reshape(4, size)
high, low, close, volume = (np.ascontiguousarray(row) for row in bars)
cycles = np.full(size, 20, dtype=np.int32)
out = np.empty(size)

library = ctypes.CDLL(library_path)
symbols = {}
for line in open(table_path):
    fields = line.split()
    if fields and not line.startswith("#"):
        symbols[fields[1]] = getattr(library, fields[2])

D = ctypes.POINTER(ctypes.c_double)
I = ctypes.POINTER(ctypes.c_int)
p = lambda a: a.ctypes.data_as(I if a.dtype == np.int32 else D)
calls = {
    "kq_cmo": lambda f: f(p(close), size, 14, p(out)),
    "kq_dCycleCmo": lambda f: f(p(close), p(cycles), size, p(out)),
    "kq_demark": lambda f: f(p(high), p(low), size, 14, p(out)),
    "kq_mo": lambda f: f(p(high), p(low), p(close), size, 10, 20, p(out)),
    "kq_reactivity": lambda f: f(p(high), p(low), p(volume), size, 14, p(out)),
    "kq_redunhaar": lambda f: f(p(close), size, 4, 4, p(out)),
    "kq_rwihi": lambda f: f(p(high), p(low), size, 14, p(out)),
    "kq_rwilo": lambda f: f(p(high), p(low), size, 14, p(out)),
}
results = {}
for name, run in calls.items():
    function = symbols[name]
    function.restype = None
    run(function)
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        run(function)
        best = min(best, time.perf_counter() - start)
    results[name] = size / best
print(json.dumps(results))
