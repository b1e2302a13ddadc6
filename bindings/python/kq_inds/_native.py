"""The boundary to the native library: where it is, what it exports, how a call is made safely
and how a refused call is told apart from a successful one."""

import ctypes
import operator
import os
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import NDArray

NO_VALUE = 3.4e38
LOG_FILE = "kq_inds.txt"
LIBRARY_VARIABLE = "KQ_INDS_LIBRARY"
LIBRARY_FILE = "libkq_inds.so"
TABLE_FILE = "export_table.txt"

_PACKAGE_DIR = Path(__file__).resolve().parent
_SOURCE_ROOT = _PACKAGE_DIR.parents[2]
_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1


class KqIndsError(Exception):
    """The library refused a call: it zeroed the output and wrote `message` to kq_inds.txt.

    `message` is None when no line could be read from that file (for example when the current
    directory is not writable, so the library could not write it)."""

    def __init__(self, export: str, message: Optional[str]) -> None:
        self.export = export
        self.message = message
        if message is None:
            text = (f"{export} refused the call and left no readable message in "
                    f"{os.path.abspath(LOG_FILE)}")
        else:
            text = message
        super().__init__(text)


class LibraryNotFound(OSError):
    """The shared library, or the export table that describes it, could not be found."""


class MissingExport(LookupError):
    """The loaded library does not export the function a binding calls."""


@dataclass(frozen=True)
class Binding:
    """One export: its input series (name and element type, "d" double or "i" int) and its
    integer parameters. Every export takes the inputs, then `size`, then the parameters, then
    `out`, and returns nothing."""

    export: str
    inputs: Tuple[Tuple[str, str], ...]
    parameters: Tuple[str, ...]
    has_warmup: bool = True
    # True where a successful call of this size can leave every slot +0.0, so that a zeroed
    # output alone does not prove a refusal.
    zero_success: Callable[[int], bool] = lambda size: False

    def argtypes(self) -> List[Any]:
        pointer = {"d": ctypes.POINTER(ctypes.c_double), "i": ctypes.POINTER(ctypes.c_int)}
        return ([pointer[kind] for _, kind in self.inputs] + [ctypes.c_int] * (1 + len(self.parameters))
                + [pointer["d"]])

    def symbol(self) -> str:
        """The Itanium symbol of this signature: the table's symbol must equal it, or the binding
        would pass arguments the function does not expect."""
        codes = [f"P{kind}" for _, kind in self.inputs] + ["i"] * (1 + len(self.parameters)) + ["Pd"]
        substitutable: List[str] = []
        mangled: List[str] = []
        for code in codes:
            if code in substitutable:
                index = substitutable.index(code)
                mangled.append("S_" if index == 0 else f"S{index - 1}_")
            else:
                mangled.append(code)
                if code.startswith("P"):
                    substitutable.append(code)
        return f"_Z{len(self.export)}{self.export}{''.join(mangled)}"


def _series(*names: str) -> Tuple[Tuple[str, str], ...]:
    return tuple((name, "d") for name in names)


# The argument order and types of every export; the export table says which of them a given
# build of the library provides.
BINDINGS = {
    binding.export: binding
    for binding in (
        Binding("kq_cmo", _series("series"), ("period",)),
        Binding("kq_dCycleCmo", (("series", "d"), ("cycles", "i")), ()),
        Binding("kq_demark", _series("high", "low"), ("period",)),
        # Computes nothing with fewer bars than `period`: an empty series succeeds, leaving
        # nothing to look at, exactly when a one-bar series does.
        Binding("kq_mo", _series("high", "low", "close"), ("period", "resolution"),
                zero_success=lambda size: size == 0),
        Binding("kq_reactivity", _series("high", "low", "third"), ("period",)),
        # No warm-up, and a flat series has a detail of +0.0 at every bar.
        Binding("kq_redunhaar", _series("series"), ("scale", "levels"), has_warmup=False,
                zero_success=lambda size: size > 3),
        Binding("kq_rwihi", _series("high", "low"), ("period",)),
        Binding("kq_rwilo", _series("high", "low"), ("period",)),
    )
}


def read_table(path: Union[str, "os.PathLike[str]"]) -> Dict[str, str]:
    """{export name: Itanium symbol} from an export table: lines of ordinal, name, Itanium symbol
    and the Microsoft symbols for x64 and x86, then any columns a later table adds; '#' starts a comment
    line."""
    table = {}
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), start=1):
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        if len(fields) < 5 or not fields[0].isdigit():
            raise ValueError(f"{path}:{number}: expected 'ordinal name itanium microsoft-x64 microsoft-x86', "
                             f"got {line!r}")
        table[fields[1]] = fields[2]
    return table


class Library:
    """A loaded build of the library with the export table that describes it."""

    def __init__(self, path: Union[str, "os.PathLike[str]"]) -> None:
        self.path = Path(os.path.abspath(path))  # later calls may run in another directory
        candidates = [self.path.parent / TABLE_FILE, _SOURCE_ROOT / "src" / "abi" / TABLE_FILE]
        self.table_path = next((c for c in candidates if c.is_file()), None)
        if self.table_path is None:
            raise LibraryNotFound(f"no export table for {self.path}; looked for "
                                  + ", ".join(map(str, candidates)))
        self.table = read_table(self.table_path)
        self._dll = ctypes.CDLL(str(self.path))
        self._functions: Dict[str, Callable[..., None]] = {}
        self._lock = threading.Lock()

    def function(self, binding: Binding) -> Callable[..., None]:
        found = self._functions.get(binding.export)
        if found is not None:  # without the lock, which threads calling at once would queue on
            return found
        with self._lock:
            if binding.export not in self._functions:
                self._functions[binding.export] = self._look_up(binding)
            return self._functions[binding.export]

    def _look_up(self, binding: Binding) -> Callable[..., None]:
        symbol = self.table.get(binding.export)
        if symbol is None:
            raise MissingExport(f"{binding.export} is not in {self.table_path}: the library at "
                                f"{self.path} does not export it")
        if symbol != binding.symbol():
            raise MissingExport(f"{self.table_path} gives {binding.export} the symbol {symbol}, but this "
                                f"binding calls {binding.symbol()}: they disagree on its parameters")
        try:
            function = self._dll[symbol]
        except AttributeError:
            raise MissingExport(f"{self.path} does not export {symbol} ({binding.export}), "
                                f"although {self.table_path} lists it") from None
        function.argtypes = binding.argtypes()
        function.restype = None
        return function


_loaded = None
_load_lock = threading.Lock()


def find_library() -> Path:
    """The library named by $KQ_INDS_LIBRARY, else the one beside the package, else the build
    tree's release (then debug) build."""
    explicit = os.environ.get(LIBRARY_VARIABLE)
    if explicit:
        if not Path(explicit).is_file():
            raise LibraryNotFound(f"{LIBRARY_VARIABLE}={explicit}: no such file")
        return Path(explicit)
    candidates = [_PACKAGE_DIR / LIBRARY_FILE] + [_SOURCE_ROOT / "build" / preset / LIBRARY_FILE
                                                  for preset in ("release", "debug")]
    for candidate in candidates:
        if candidate.is_file():
            return candidate
    raise LibraryNotFound(f"{LIBRARY_FILE} not found in " + ", ".join(map(str, candidates))
                          + f"; build it (cmake --workflow --preset release) or set {LIBRARY_VARIABLE}")


def library() -> Library:
    """The library the functions call, loaded on first use.

    Returns
    -------
    Library
        Its ``path``, the ``table_path`` of the export table beside it, and that ``table``:
        {export name: exported symbol}, in the table's order.

    Raises
    ------
    LibraryNotFound
        Neither $KQ_INDS_LIBRARY, nor libkq_inds.so beside the package, nor a build of the
        source tree is there, or no export table describes the library.

    Examples
    --------
    >>> import kq_inds
    >>> kq_inds.library().table["kq_cmo"]
    '_Z6kq_cmoPdiiS_'
    """
    global _loaded
    if _loaded is not None:  # as in Library.function
        return _loaded
    with _load_lock:
        if _loaded is None:
            _loaded = Library(find_library())
        return _loaded


def _as_array(name: str, kind: str, value: Any) -> NDArray[Any]:
    array = np.asarray(value)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got shape {array.shape}")
    if kind == "d":
        if array.dtype.kind not in "iuf":
            raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
        return array
    if array.dtype.kind == "f":
        if not np.all(np.isfinite(array)) or np.any(array != np.trunc(array)):
            raise ValueError(f"{name} must hold whole numbers")
    elif array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold whole numbers, got dtype {array.dtype}")
    if array.size and (array.min() < _INT_MIN or array.max() > _INT_MAX):
        raise OverflowError(f"{name} holds values outside the range of a C int")
    return array


def _as_int(name: str, value: Any) -> int:
    number = operator.index(value)
    if not _INT_MIN <= number <= _INT_MAX:
        raise OverflowError(f"{name} = {number} does not fit in a C int")
    return number


def _run(function: Any, binding: Binding, arrays: Sequence[Any], parameters: Sequence[int],
         out: Optional[NDArray[np.float64]] = None) -> NDArray[np.float64]:
    contiguous = [np.ascontiguousarray(array, dtype=np.float64 if kind == "d" else np.int32)
                  for array, (_, kind) in zip(arrays, binding.inputs)]
    size = len(contiguous[0])
    if out is None:
        out = np.empty(size, dtype=np.float64)
    pointers = [array.ctypes.data_as(argtype) for array, argtype in zip(contiguous, function.argtypes)]
    function(*pointers, size, *parameters, out.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))
    return out


def _zeroed(out: NDArray[np.float64]) -> bool:
    # Bits, not values: -0.0 is a value, only +0.0 is what a refusal writes. The first slot
    # settles nearly every success without a pass over the output.
    bits = out.view(np.uint64)
    return not (bits.size and bits[0]) and not bits.any()


def _read_log() -> Optional[str]:
    # A file that the library could not have written holds an older message, or none.
    try:
        if not os.path.isfile(LOG_FILE) or not os.access(LOG_FILE, os.W_OK):
            return None
        with open(LOG_FILE, encoding="utf-8", errors="replace", newline="") as log:
            lines = log.read().splitlines()
    except OSError:
        return None
    return lines[0] if lines else None


def call(binding: Binding, inputs: Sequence[Any], parameters: Sequence[Any], raw: bool = False,
         out: Optional[NDArray[np.float64]] = None) -> NDArray[np.float64]:
    """Calls `binding`'s export on `inputs` and the integer `parameters`; returns a new float64
    array, or `out` filled (contiguous float64 of the inputs' length), warm-up slots as NaN
    unless `raw`. Raises KqIndsError when the library refuses."""
    arrays = [_as_array(name, kind, value) for (name, kind), value in zip(binding.inputs, inputs)]
    lengths = [len(array) for array in arrays]
    if len(set(lengths)) > 1:
        names = ", ".join(name for name, _ in binding.inputs)
        raise ValueError(f"{names} must have the same length, got {', '.join(map(str, lengths))}")
    size = lengths[0]
    if size > _INT_MAX:
        raise OverflowError(f"{size} bars do not fit in the library's int size")
    parameters = [_as_int(name, value) for name, value in zip(binding.parameters, parameters)]
    function = library().function(binding)

    if out is not None and (out.dtype != np.float64 or not out.flags.c_contiguous or len(out) != size):
        raise ValueError(f"out must be contiguous float64 of {size} elements")
    out = _run(function, binding, arrays, parameters, out)
    # A refusal sets every slot to +0.0, so any other output is a success. A success of most
    # exports never does: their first slot is the warm-up marker (a random walk index of period
    # 1 starts with x / x instead), and they refuse an empty series. For the other two (see
    # zero_success) whether the library refuses depends on the size and the parameters alone,
    # so a second call on a ramp decides, as its success cannot zero every slot. The shared log
    # file, which another call may rewrite at any time, is read only for the message.
    if _zeroed(out):
        if binding.zero_success(size):
            ramp = [np.arange(max(size, 1)) for _ in arrays]
            refused = _zeroed(_run(function, binding, ramp, parameters))
        else:
            refused = True
        if refused:
            raise KqIndsError(binding.export, _read_log())
    if binding.has_warmup and not raw:
        out[out == NO_VALUE] = np.nan
    return out
