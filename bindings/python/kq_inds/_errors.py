"""The package's own error and warning: the library refused a call."""

from typing import Dict, Optional, Tuple


class KqIndsError(ValueError):
    """The library refused a call: ``message`` (also ``str(error)``) is its reason, exactly as the
    library words it, ``export`` the name of the indicator's export (``"kq_cmo"``) and
    ``parameters`` the call's int parameters by name (``{"period": 14}``)."""

    __module__ = "kq_inds"  # shown as kq_inds.KqIndsError, where users find it

    def __init__(self, export: str, message: str, parameters: Optional[Dict[str, int]] = None) -> None:
        super().__init__(message)
        self.export = export
        self.message = message
        self.parameters: Dict[str, int] = dict(parameters or {})

    def __reduce__(self) -> Tuple[type, Tuple[str, str, Dict[str, int]]]:
        # Every attribute survives pickling, so a refusal on a Dask worker arrives whole.
        return type(self), (self.export, self.message, self.parameters)


class KqIndsWarning(UserWarning):
    """`indicators` could not compute a column: it is all NaN, and the warning names the indicator
    and carries the library's message."""

    __module__ = "kq_inds"
