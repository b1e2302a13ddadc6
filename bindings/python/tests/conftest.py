import csv
import ctypes
import os
from pathlib import Path

import numpy as np
import pytest

import kq_inds

# Run against an installed package (python/check_install.py), the suite must see that one.
if os.environ.get("KQ_INDS_INSTALLED"):
    assert Path(kq_inds.__file__).parent == Path(os.environ["KQ_INDS_INSTALLED"]), kq_inds.__file__

DATA = Path(__file__).resolve().parents[3] / "data"
NO_VALUE_BITS = 0x47EFF933C78CDFAD


@pytest.fixture(autouse=True)
def own_directory(tmp_path, monkeypatch):
    """Every test runs in a directory of its own, so log files never mix."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def require(export):
    if export not in kq_inds.library().table:
        pytest.skip(f"{export} is not in this build's export table yet")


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


def log_line():
    """The log file's content, or None when there is none."""
    return Path(kq_inds._native.LOG_FILE).read_text() if os.path.exists(kq_inds._native.LOG_FILE) else None


# Each export's prototype, written out independently of the package's own table.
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


def direct_call(export, inputs, parameters):
    """A bare ctypes call of the export, in the current directory: (out, log content or None)."""
    library = ctypes.CDLL(str(kq_inds.library().path))
    function = library[kq_inds.library().table[export]]
    function.argtypes = PROTOTYPES[export]
    function.restype = None
    arrays = [np.ascontiguousarray(array) for array in inputs]
    size = len(arrays[0])
    out = np.full(size, -1.0)
    if os.path.exists(kq_inds._native.LOG_FILE):
        os.remove(kq_inds._native.LOG_FILE)
    function(*(array.ctypes.data_as(argtype) for array, argtype in zip(arrays, PROTOTYPES[export])), size,
             *parameters, out.ctypes.data_as(_D))
    return out, log_line()
