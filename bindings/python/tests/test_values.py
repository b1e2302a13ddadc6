"""The binding returns the library's numbers: the worked examples, and on the bundled bars the
same bits as a bare call of each export."""

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from conftest import NO_VALUE_BITS, direct_call, load_bars, same_doubles

import kq_inds
from kq_inds import NO_VALUE

nan = np.nan

# export, function, input series, parameters, expected output (warm-up as NaN); from the
# indicators' worked examples, which are hand calculations.
WORKED_EXAMPLES = [
    ("kq_cmo", kq_inds.cmo, ([10, 11, 10, 10, 12, 11],), {"period": 2},
     [nan, nan, 0.0, -100.0, 100.0, 33.33333333333333]),
    ("kq_dCycleCmo", kq_inds.dynamic_cycle_cmo, ([10, 11, 10, 12, 12, 11], [4, 4, 4, 6, 2, 5]), {},
     [nan, nan, 0.0, 50.0, 100.0, -100.0]),
    ("kq_demark", kq_inds.demark, ([10, 11, 11, 12, 11], [9, 8, 9, 10, 9]), {"period": 2},
     [nan, nan, 50.0, 100.0, 50.0]),
    ("kq_mo", kq_inds.mobility,
     ([101, 102, 103, 102, 104, 103, 102, 104], [100, 100, 101, 102, 102, 101, 101, 103],
      [100, 100, 101, 102, 102, 101, 101, 103.5]), {"period": 8, "resolution": 4},
     [nan] * 7 + [57.14285714285714]),
    # A close in the peak bin below its middle: -0.0, which must not pass for a refusal's +0.0.
    ("kq_mo", kq_inds.mobility,
     ([101, 102, 103, 102, 104, 103, 102, 104], [100, 100, 101, 102, 102, 101, 101, 103],
      [100, 100, 101, 102, 102, 101, 101, 101.2]), {"period": 8, "resolution": 4},
     [nan] * 7 + [-0.0]),
    ("kq_reactivity", kq_inds.reactivity, ([11, 12, 14, 13, 15], [9, 10, 11, 12, 13], [100, 200, 100, 300, 100]),
     {"period": 2}, [nan, nan, 2.25, 0.25, 2.0]),
    ("kq_redunhaar", kq_inds.redundant_haar, ([1, 2, 4, 8, 16],), {"scale": 0, "levels": 2}, [0, 0.5, 1, 2, 4]),
    ("kq_redunhaar", kq_inds.redundant_haar, ([1, 2, 4, 8, 16],), {"scale": 1, "levels": 2}, [0, 0.25, 1, 2.25, 4.5]),
    ("kq_redunhaar", kq_inds.redundant_haar, ([1, 2, 4, 8, 16],), {"scale": 2, "levels": 2}, [1, 1.25, 2, 3.75, 7.5]),
    ("kq_rwihi", kq_inds.rwi_high, ([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12]), {"period": 4},
     [nan, nan, nan, 3 / 3.5, 4 / 3.5, 5 / 4]),
    ("kq_rwilo", kq_inds.rwi_low, ([10, 11, 12, 11, 13, 14], [8, 10, 9, 10, 11, 12]), {"period": 4},
     [nan, nan, nan, 2 / 3.5, 2 / 3.5, 2 / 4]),
]


@pytest.mark.parametrize("export, function, inputs, parameters, expected", WORKED_EXAMPLES,
                         ids=[case[0] for case in WORKED_EXAMPLES])
def test_worked_examples(export, function, inputs, parameters, expected):
    out = function(*inputs, **parameters)
    assert out.dtype == np.float64
    assert same_doubles(out, expected)


def bundled_cases(bars):
    high, low, close, volume = bars["high"], bars["low"], bars["close"], bars["volume"]
    # Cycle lengths of 10 to 40 bars that jump back, so warm-up bars do not only lead.
    cycles = (10 + np.arange(len(close)) % 31).astype(np.int32)
    cases = [
        ("kq_cmo", kq_inds.cmo, (close,), {"period": 14}),
        ("kq_dCycleCmo", kq_inds.dynamic_cycle_cmo, (close, cycles), {}),
        ("kq_demark", kq_inds.demark, (high, low), {"period": 14}),
        ("kq_mo", kq_inds.mobility, (high, low, close), {"period": 10, "resolution": 20}),
        ("kq_reactivity", kq_inds.reactivity, (high, low, volume), {"period": 10}),
        ("kq_rwihi", kq_inds.rwi_high, (high, low), {"period": 14}),
        ("kq_rwilo", kq_inds.rwi_low, (high, low), {"period": 14}),
    ]
    cases += [("kq_redunhaar", kq_inds.redundant_haar, (close,), {"scale": scale, "levels": 4}) for scale in range(5)]
    return cases


BUNDLED = [(data, *case) for data in ("msft.csv", "ttrc.csv") for case in bundled_cases(load_bars(data))]


@pytest.mark.parametrize("data, export, function, inputs, parameters", BUNDLED,
                         ids=[f"{case[0]}-{case[1]}-{'-'.join(map(str, case[4].values()))}" for case in BUNDLED])
def test_bundled_bars_equal_direct_calls(data, export, function, inputs, parameters):
    expected, log = direct_call(export, inputs, list(parameters.values()))
    if log is not None:
        # Refused in the middle of the series (possible for the Mobility Oscillator).
        with pytest.raises(kq_inds.KqIndsError) as refusal:
            function(*inputs, **parameters)
        assert refusal.value.message + "\n" == log
        return
    if export == "kq_redunhaar":
        assert same_doubles(function(*inputs, **parameters), expected)
        return
    raw = function(*inputs, **parameters, raw=True)
    assert same_doubles(raw, expected)
    assert np.any(raw.view(np.uint64) == NO_VALUE_BITS)
    assert same_doubles(function(*inputs, **parameters), np.where(expected == NO_VALUE, nan, expected))


TRAPS = """
import ctypes, numpy as np, kq_inds
libm = ctypes.CDLL("libm.so.6")
flat = np.full(40, 5.0)  # every window 0 / 0
libm.feenableexcept(0x01 | 0x04)  # FE_INVALID | FE_DIVBYZERO: a trap on 0 / 0
out = kq_inds.cmo(flat, period=14)
libm.fedisableexcept(0x01 | 0x04)
print(int(np.isnan(out).sum()))
"""


def test_a_call_computes_in_the_exports_floating_point_environment_whatever_the_process_set():
    # Traps left on by the process would stop the core at a flat window's 0 / 0; the exports' own
    # environment gives NaN there.
    if not Path("/lib/x86_64-linux-gnu/libm.so.6").exists() and not Path("/lib/aarch64-linux-gnu/libm.so.6").exists():
        pytest.skip("glibc's feenableexcept")
    environment = dict(os.environ, PYTHONPATH=str(Path(kq_inds.__file__).parents[1]))
    result = subprocess.run([sys.executable, "-c", TRAPS], capture_output=True, text=True, env=environment)
    assert (result.returncode, result.stdout.strip()) == (0, "40"), result.stderr
