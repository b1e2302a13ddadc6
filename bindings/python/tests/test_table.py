"""The package follows the indicator table the extension was built with: every function takes
its indicator's inputs and parameters, and the extension's type stub declares the module as it is."""

import ast
import inspect
from pathlib import Path

import kq_inds
from kq_inds import _core, _functions

TABLE = _core.indicators()


def test_every_indicator_has_a_function_with_its_inputs_and_parameters():
    assert [indicator.ordinal for indicator in TABLE] == list(range(1, len(TABLE) + 1))
    assert list(_functions.FUNCTIONS) == [indicator.export_name for indicator in TABLE]
    for indicator in TABLE:
        function = _functions.FUNCTIONS[indicator.export_name]
        assert getattr(kq_inds, function.__name__) is function
        parameters = inspect.signature(function).parameters.values()
        positional = [p.name for p in parameters if p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD]
        keywords = {p.name: p.default for p in parameters if p.kind is inspect.Parameter.KEYWORD_ONLY}
        expected = {parameter.name: inspect.Parameter.empty for parameter in indicator.parameters}
        if indicator.has_warmup:
            expected["raw"] = False
        expected["strict"] = False
        assert positional == [item.name for item in indicator.inputs], indicator
        assert keywords == expected, indicator


def test_the_stub_declares_the_extensions_functions_as_they_are():
    stub = ast.parse(Path(_core.__file__).with_name("_core.pyi").read_text())
    declared = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    assert set(declared) == {"indicators", "_set_calls", "_set_names", "_compute_columns"} | {name for name in dir(_core) if name.startswith("kq_")}
    for indicator in TABLE:
        names = [item.name for item in indicator.inputs] + [parameter.name for parameter in indicator.parameters]
        arguments = declared[indicator.export_name].args
        assert [a.arg for a in arguments.args] == names + ["raw", "strict", "out"]
        # The extension function's own signature, as inspect reads it from its docstring.
        signature = inspect.signature(getattr(_core, indicator.export_name))
        assert list(signature.parameters) == names + ["raw", "strict", "out"]
        assert [signature.parameters[name].default for name in ("raw", "strict", "out")] == [False, False, None]
