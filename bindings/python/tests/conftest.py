import csv
import ctypes
import os
import tempfile
from pathlib import Path

import numpy as np
import pytest

import kq_inds

# Run against an installed package (bindings/python/check_install.py), the suite must see that one.
if os.environ.get("KQ_INDS_INSTALLED"):
    assert Path(kq_inds.__file__).parent == Path(os.environ["KQ_INDS_INSTALLED"]), kq_inds.__file__

ROOT = Path(__file__).resolve().parents[3]
DATA = ROOT / "data"
NO_VALUE_BITS = 0x47EFF933C78CDFAD
LOG_FILE = "kq_inds.txt"
# Read before any test moves to a directory of its own.
EXPORTS_LIBRARY = os.environ.get("KQ_INDS_EXPORTS") and os.path.abspath(os.environ["KQ_INDS_EXPORTS"])


@pytest.fixture(autouse=True)
def own_directory(tmp_path, monkeypatch):
    """Every test runs in a directory of its own, and no call of the package leaves the host's log
    file there."""
    monkeypatch.chdir(tmp_path)
    yield tmp_path
    assert not (tmp_path / LOG_FILE).exists(), "a call wrote the log file"


def load_bars(name):
    with open(DATA / name, newline="") as file:
        rows = list(csv.DictReader(file))
    return {column: np.array([float(row[column]) for row in rows]) for column in ("high", "low", "close", "volume")}


def same_doubles(actual, expected):
    """Bit for bit (so -0.0 differs from 0.0), except that any NaN matches any NaN."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    if actual.shape != expected.shape:
        return False
    both_nan = np.isnan(actual) & np.isnan(expected)
    return bool(np.all(both_nan | (actual.view(np.uint64) == expected.view(np.uint64))))


# export, function, inputs, parameters, the library's message: a series too short for its
# parameters with strict=True, or a refusal part way through the series.
REFUSALS = [
    ("kq_cmo", kq_inds.cmo, ([1.0] * 10,), {"period": 10, "strict": True}, "CMO::Period is too large for array size"),
    # Refused at the last bar.
    ("kq_dCycleCmo", kq_inds.dynamic_cycle_cmo, ([10, 11, 10, 12], [4, 4, 4, 1]), {},
     "DCYCLE_CMO::Computed Period is Zero"),
    ("kq_demark", kq_inds.demark, ([1.0] * 5, [1.0] * 5), {"period": 5, "strict": True},
     "TDREI::Period is too large for array size"),
    ("kq_mo", kq_inds.mobility, ([2.0] * 9, [2.0] * 9, [2.0] * 9), {"period": 5, "resolution": 20},
     "Mobility Oscillator::Highest is equal to or lower than Lowest"),
    ("kq_mo", kq_inds.mobility,
     ([101, 102, 103, 102, 104, 103, 102, 104], [100, 100, 101, 102, 102, 101, 101, 103], [100.0] * 7 + [99.0]),
     {"period": 8, "resolution": 4}, "Mobility Oscillator::Lower Bound exceeded in get_bin_value"),
    ("kq_reactivity", kq_inds.reactivity, ([2.0] * 4, [1.0] * 4, [1.0] * 4), {"period": 4, "strict": True},
     "REACTIVITY::Period is too large for array size"),
    ("kq_redunhaar", kq_inds.redundant_haar, ([1.0, 2.0, 3.0],), {"scale": 0, "levels": 1, "strict": True},
     "REDUNHAAR::Passed in Array Size is too small"),
    ("kq_rwihi", kq_inds.rwi_high, ([2.0] * 4, [1.0] * 4), {"period": 4, "strict": True},
     "RWIHI::Period is too large for array size"),
    ("kq_rwilo", kq_inds.rwi_low, ([2.0], [1.0]), {"period": 1, "strict": True},
     "RWILO::Period is too large for array size"),
]

# Each export's prototype, written out independently of the package.
_D, _I = ctypes.POINTER(ctypes.c_double), ctypes.c_int
PROTOTYPES = {
    "kq_cmo": [_D, _I, _I, _D],
    "kq_dCycleCmo": [_D, ctypes.POINTER(ctypes.c_int), _I, _D],
    "kq_demark": [_D, _D, _I, _I, _D],
    "kq_mo": [_D, _D, _D, _I, _I, _I, _D],
    "kq_reactivity": [_D, _D, _D, _I, _I, _D],
    "kq_redunhaar": [_D, _I, _I, _I, _D],
    "kq_rwihi": [_D, _D, _I, _I, _D],
    "kq_rwilo": [_D, _D, _I, _I, _D],
}


def exports():
    """The built shared library (KQ_INDS_EXPORTS) and {export: its Itanium symbol}; the tests that
    compare the package with the exports skip without it."""
    if not EXPORTS_LIBRARY:
        pytest.skip("KQ_INDS_EXPORTS names no shared library to compare with")
    rows = [line.split() for line in (ROOT / "src" / "abi" / "export_table.txt").read_text().splitlines()]
    return ctypes.CDLL(EXPORTS_LIBRARY), {row[1]: row[2] for row in rows if row and row[0].isdigit()}


def direct_call(export, inputs, parameters):
    """A bare ctypes call of the export, in a scratch directory: (out, the log line it wrote or None)."""
    library, symbols = exports()
    function = library[symbols[export]]
    function.argtypes = PROTOTYPES[export]
    function.restype = None
    arrays = [np.ascontiguousarray(array) for array in inputs]
    size = len(arrays[0])
    out = np.full(size, -1.0)
    here = os.getcwd()
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        try:
            function(*(array.ctypes.data_as(argtype) for array, argtype in zip(arrays, PROTOTYPES[export])), size,
                     *parameters, out.ctypes.data_as(_D))
            log = Path(LOG_FILE).read_text() if os.path.exists(LOG_FILE) else None
        finally:
            os.chdir(here)
    return out, log
