"""The type hints: every function's resolve at run time, and a type checker maps numpy in to
numpy out."""

import typing

import mypy.api
import numpy as np
import pytest

import kq_inds
from kq_inds import _functions


@pytest.mark.parametrize("function", list(_functions.FUNCTIONS.values()), ids=lambda f: f.__name__)
def test_type_hints_resolve(function):
    hints = typing.get_type_hints(function)
    assert set(hints) >= {"return", "strict"}
    assert "pandas.core.series.Series" in str(hints["return"])  # pandas resolved, imported on the way


def test_a_type_checker_maps_numpy_to_numpy(tmp_path):
    code = (
        "import numpy as np\nimport numpy.typing as npt\nimport kq_inds\n"
        "out: npt.NDArray[np.float64] = kq_inds.cmo(np.ones(3), period=1)\n"
        "pairs: npt.NDArray[np.float64] = kq_inds.demark([1.0, 2.0], np.ones(2), period=1)\n"
        "wrong: int = kq_inds.rwi_low(np.ones(3), np.ones(3), period=1)\n"
    )
    (tmp_path / "use.py").write_text(code)
    stdout, _, status = mypy.api.run(["--strict", "--ignore-missing-imports", "--no-incremental",
                                      "--cache-dir", str(tmp_path / "cache"), str(tmp_path / "use.py")])
    errors = [line for line in stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and "use.py:6:" in errors[0] and "ndarray" in errors[0], stdout
    assert status == 1
