"""The package's own error, raised by the extension module when the library refuses a call."""


class KqIndsError(ValueError):
    """The library refused a call: ``message`` (also ``str(error)``) is its reason, exactly as the
    library words it, and ``export`` the name of the indicator's export (``"kq_cmo"``)."""

    __module__ = "kq_inds"  # shown as kq_inds.KqIndsError, where users find it

    def __init__(self, export: str, message: str) -> None:
        super().__init__(message)
        self.export = export
        self.message = message

    def __reduce__(self) -> "tuple[type[KqIndsError], tuple[str, str]]":
        # Both attributes survive pickling, so a refusal on a Dask worker arrives whole.
        return type(self), (self.export, self.message)
