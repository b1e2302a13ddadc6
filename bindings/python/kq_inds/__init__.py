"""The kq_inds indicators in Python: the library's own numbers, as numpy arrays or pandas objects.

Every function takes its input series (one-dimensional array-likes of real numbers, element 0
the oldest bar, all of one length) and its integer parameters as keywords, calls the library's
core through the compiled extension module kq_inds._core and returns a new float64 array with
one value per bar, or a ``pandas.Series`` on the input's index when an input is one. Warm-up
bars are NaN, or NO_VALUE (3.4e38) as the library writes them with ``raw=True``; a series too
short for its parameters gives all NaN (``strict=True``: the library's refusal). `indicators`
computes them over a DataFrame of bars, and ``df.kq`` offers both on a DataFrame.

A call the library refuses raises KqIndsError (a ValueError) with the library's own message;
no file is written or read. Parameters outside the table's ranges raise ValueError, and
parameters that are not ints TypeError, before anything is called. The library runs without
the GIL, so threads compute in parallel; Ctrl-C stops a long call.
"""

from __future__ import annotations

import importlib.util

from ._errors import KqIndsError, KqIndsWarning  # before the extension module, which raises them

try:
    from . import _core
except ImportError:
    if importlib.util.find_spec(f"{__name__}._core") is not None:
        raise
    raise ImportError(f"{__path__[0]} has no extension module: install the package (pip install .), or "
                      "import a build's (PYTHONPATH=<build>/bindings/python)") from None
from . import _calling, _functions
from ._examples import EXAMPLES
from ._frames import indicators, register_accessor
from ._functions import *  # noqa: F401,F403  (one function per indicator of the table)
from ._version import __version__

NO_VALUE: float = _core.NO_VALUE

__all__ = ["__version__", "NO_VALUE", "KqIndsError", "KqIndsWarning", "indicators"]
__all__ += _functions.__all__

for _export, _function in _functions.FUNCTIONS.items():
    _calling.CALLS[_export].name = _function.__name__  # a Series is named after its function
    # python -OO strips docstrings; an indicator new to the table may have no examples yet.
    if _function.__doc__ is not None and _function.__name__ in EXAMPLES:
        _function.__doc__ += "\n    Examples\n    --------" + EXAMPLES[_function.__name__]

_core._set_names({export: function.__name__ for export, function in _functions.FUNCTIONS.items()})
register_accessor()
