"""Finding the library and its exports: the export table decides what can be called, and a
binding calls a symbol only when the table's symbol matches its own parameters."""

import shutil
from pathlib import Path

import pytest

import kq_inds
from kq_inds import _native


def test_every_exported_row_has_a_binding_with_its_symbol():
    library = kq_inds.library()
    assert "kq_cmo" in library.table
    for export, symbol in library.table.items():
        assert export in _native.BINDINGS, f"{export} has no binding"
        assert _native.BINDINGS[export].symbol() == symbol
        assert library.function(_native.BINDINGS[export]) is not None


def library_copy(directory, table_rows):
    """A copy of the built library with an export table of the given rows beside it."""
    path = directory / _native.LIBRARY_FILE
    shutil.copy(kq_inds.library().path, path)
    (directory / _native.TABLE_FILE).write_text("# test table\n" + "".join(row + "\n" for row in table_rows))
    return path


def use(monkeypatch, path):
    monkeypatch.setattr(_native, "_loaded", _native.Library(path))


def test_a_function_missing_from_the_table_raises_a_clear_error(tmp_path, monkeypatch):
    use(monkeypatch, library_copy(tmp_path, ["1 kq_cmo _Z6kq_cmoPdiiS_ ?kq_cmo@@YAXQEANHH0@Z ?kq_cmo@@YAXQANHH0@Z"]))
    assert kq_inds.cmo([1.0, 2.0], period=1).shape == (2,)
    with pytest.raises(kq_inds.MissingExport, match=f"kq_demark is not in {tmp_path}"):
        kq_inds.demark([1.0, 2.0], [1.0, 2.0], period=1)


def test_a_symbol_of_other_parameters_is_not_called(tmp_path, monkeypatch):
    use(monkeypatch, library_copy(tmp_path, ["1 kq_cmo _Z6kq_cmoPdiS_ ?kq_cmo@@YAXQEANH0@Z ?kq_cmo@@YAXQANH0@Z"]))
    with pytest.raises(kq_inds.MissingExport, match="disagree on its parameters"):
        kq_inds.cmo([1.0, 2.0], period=1)


def test_a_listed_symbol_the_library_lacks_raises_a_clear_error(tmp_path, monkeypatch):
    libm = next(line.split()[-1] for line in Path("/proc/self/maps").read_text().splitlines()
                if "/libm.so" in line)
    path = tmp_path / "libm.so"
    shutil.copy(libm, path)
    (tmp_path / _native.TABLE_FILE).write_text("1 kq_cmo _Z6kq_cmoPdiiS_ ?kq_cmo@@YAXQEANHH0@Z ?kq_cmo@@YAXQANHH0@Z\n")
    use(monkeypatch, path)
    with pytest.raises(kq_inds.MissingExport, match="does not export _Z6kq_cmoPdiiS_"):
        kq_inds.cmo([1.0, 2.0], period=1)


def test_the_environment_names_the_library(tmp_path, monkeypatch):
    monkeypatch.setenv(_native.LIBRARY_VARIABLE, str(tmp_path / "nowhere.so"))
    with pytest.raises(kq_inds.LibraryNotFound, match="nowhere.so"):
        _native.find_library()
    path = library_copy(tmp_path, [])
    monkeypatch.setenv(_native.LIBRARY_VARIABLE, str(path))
    assert _native.find_library() == path


def test_a_malformed_table_is_reported_with_its_line(tmp_path):
    (tmp_path / "table.txt").write_text("# comment\n\n1 kq_cmo _Z6kq_cmoPdiiS_\n")
    with pytest.raises(ValueError, match="table.txt:3"):
        _native.read_table(tmp_path / "table.txt")


def test_columns_a_later_table_adds_are_passed_over(tmp_path):
    (tmp_path / "table.txt").write_text(
        "1 kq_cmo _Z6kq_cmoPdiiS_ ?kq_cmo@@YAXQEANHH0@Z ?kq_cmo@@YAXQANHH0@Z later-column\n")
    assert _native.read_table(tmp_path / "table.txt") == {"kq_cmo": "_Z6kq_cmoPdiiS_"}
