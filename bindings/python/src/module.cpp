// kq_inds._core: the indicator table, and one function per indicator that
// calls the core on numpy arrays without the GIL and raises
// kq_inds.KqIndsError with the core's own message when it refuses.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "api/indicator_table.h"
#include "core/no_value.h"

namespace py = pybind11;

namespace kq::python {

namespace {

using api::Element;
using api::Indicator;
using api::Input;
using api::Parameter;

// What reaches the core. Arrays of these types and layouts pass as they are;
// numpy copies anything it can cast to them safely.
using Reals = py::array_t<double, py::array::c_style>;
using Integers = py::array_t<int, py::array::c_style>;

constexpr std::size_t max_reals = std::tuple_size_v<decltype(api::Arguments::reals)>;
constexpr std::size_t max_inputs = max_reals + 1;  // and one int series
constexpr std::size_t max_parameters = std::tuple_size_v<decltype(api::Arguments::parameters)>;

// kq_inds.KqIndsError, looked up once at import and kept for the life of the
// process (never released: the interpreter may be gone by then).
PyObject* error_type = nullptr;

py::str text(std::string_view view) { return py::str(view.data(), view.size()); }

[[noreturn]] void raise_refusal(const Indicator& indicator, const Status& status)
{
    py::object error =
        py::reinterpret_borrow<py::object>(error_type)(text(indicator.export_name), py::str(status.message()));
    PyErr_SetObject(error_type, error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise_overflow(py::ssize_t size)
{
    PyErr_SetString(PyExc_OverflowError, (std::to_string(size) + " bars do not fit in the core's int size").c_str());
    throw py::error_already_set();
}

template <typename Array> Array one_dimensional(const Input& input, py::handle value)
{
    // Before numpy copies a view that has no memory behind it.
    if (py::isinstance<py::array>(value)) {
        const auto given = py::reinterpret_borrow<py::array>(value);
        if (given.ndim() == 1 && given.shape(0) > INT_MAX) raise_overflow(given.shape(0));
    }
    Array array = Array::ensure(value);
    if (!array) throw py::error_already_set();
    if (array.ndim() != 1) throw py::value_error(std::string(input.name) + " must be one-dimensional");
    return array;
}

Reals output_for(const py::object& out, py::ssize_t size)
{
    if (out.is_none()) return Reals(size);
    if (!Reals::check_(out)) throw py::value_error("out must be a contiguous float64 array");
    Reals given = py::reinterpret_borrow<Reals>(out);
    if (given.ndim() != 1 || given.shape(0) != size || !given.writeable())
        throw py::value_error("out must be writable, of " + std::to_string(size) + " elements");
    return given;
}

// Only the slots that may hold the marker, and there only the marker itself.
void clear_warm_up(const api::WarmUp& warm_up, const api::Arguments& arguments, double* out)
{
    int slots = 0;
    switch (warm_up.kind) {
    case api::WarmUp::none:
        return;
    case api::WarmUp::leading: {
        const long long count =
            static_cast<long long>(arguments.parameters[static_cast<std::size_t>(warm_up.parameter)]) + warm_up.offset;
        slots = static_cast<int>(std::clamp(count, 0LL, static_cast<long long>(arguments.size)));
        break;
    }
    case api::WarmUp::every_bar:
        slots = arguments.size;
        break;
    }
    for (int slot = 0; slot < slots; ++slot)
        if (out[slot] == NO_VALUE) out[slot] = std::numeric_limits<double>::quiet_NaN();
}

Reals compute(const Indicator& indicator, std::span<const py::handle> values, std::span<const int> parameters, bool raw,
              const py::object& out)
{
    api::Arguments arguments;
    std::array<py::array, max_inputs> arrays;  // the converted inputs, alive until the call returns
    std::size_t reals = 0;
    for (std::size_t position = 0; position < values.size(); ++position) {
        const Input& input = indicator.inputs[position];
        if (input.element == Element::real) {
            Reals array = one_dimensional<Reals>(input, values[position]);
            arguments.reals[reals++] = array.data();
            arrays[position] = std::move(array);
        }
        else {
            Integers array = one_dimensional<Integers>(input, values[position]);
            arguments.integers = array.data();
            arrays[position] = std::move(array);
        }
        if (arrays[position].shape(0) != arrays[0].shape(0))
            throw py::value_error(std::string(indicator.inputs[0].name) + " and " + std::string(input.name) +
                                  " must have the same length");
    }
    const py::ssize_t size = arrays[0].shape(0);
    arguments.size = static_cast<int>(size);
    std::copy(parameters.begin(), parameters.end(), arguments.parameters.begin());

    Reals result = output_for(out, size);
    double* slots = result.mutable_data();
    Status status;
    {
        py::gil_scoped_release released;
        status = indicator.compute(arguments, slots);
        if (status && !raw) clear_warm_up(indicator.warm_up, arguments, slots);
    }
    if (!status) raise_refusal(indicator, status);
    return result;
}

// One Python function per shape of call: `Inputs` series, then `Parameters` ints.
template <std::size_t> using Series = py::object;
template <std::size_t> using Number = int;

std::string docstring(const Indicator& indicator)
{
    std::string doc(indicator.summary);
    doc += ".\n\nThe inputs are one-dimensional, of one length: float64";
    if (std::any_of(indicator.inputs.begin(), indicator.inputs.end(),
                    [](const Input& input) { return input.element == Element::integer; }))
        doc += " (int32 for an int series)";
    doc += ", C-contiguous, or what numpy casts to that safely (copied). Returns `out`, or a new array, with the "
           "warm-up marker turned into NaN unless `raw`. Raises kq_inds.KqIndsError with the core's message when "
           "it refuses; `out` then holds whatever the core had written.";
    return doc;
}

template <std::size_t... Inputs, std::size_t... Parameters>
void define(py::module_& module, const Indicator& indicator, std::index_sequence<Inputs...>,
            std::index_sequence<Parameters...>)
{
    const std::string name(indicator.export_name);
    // The inputs' names, then the parameters'; pybind11 copies them.
    std::vector<std::string> names;
    for (const Input& input : indicator.inputs) names.emplace_back(input.name);
    for (const Parameter& parameter : indicator.parameters) names.emplace_back(parameter.name);
    module.def(
        name.c_str(),
        [&indicator](Series<Inputs>... series, Number<Parameters>... numbers, bool raw, const py::object& out) {
            const std::array<py::handle, sizeof...(Inputs)> values{series...};
            const std::array<int, sizeof...(Parameters)> given{numbers...};
            return compute(indicator, values, given, raw, out);
        },
        py::arg(names[Inputs].c_str())..., py::arg(names[sizeof...(Inputs) + Parameters].c_str())..., py::kw_only(),
        py::arg("raw") = false, py::arg("out") = py::none(), docstring(indicator).c_str());
}

template <std::size_t Inputs, std::size_t... Parameters>
bool define_with_inputs(py::module_& module, const Indicator& indicator, std::index_sequence<Parameters...>)
{
    const auto define_shape = [&]<std::size_t Count>(std::integral_constant<std::size_t, Count>) {
        if (indicator.parameters.size() != Count) return false;
        define(module, indicator, std::make_index_sequence<Inputs>(), std::make_index_sequence<Count>());
        return true;
    };
    return (define_shape(std::integral_constant<std::size_t, Parameters>()) || ...);
}

template <std::size_t... Inputs>
bool define_any(py::module_& module, const Indicator& indicator, std::index_sequence<Inputs...>)
{
    const auto define_inputs = [&]<std::size_t Count>(std::integral_constant<std::size_t, Count>) {
        if (indicator.inputs.size() != Count) return false;
        return define_with_inputs<Count>(module, indicator, std::make_index_sequence<max_parameters + 1>());
    };
    return (define_inputs(std::integral_constant<std::size_t, Inputs + 1>()) || ...);
}

py::object bound(double value)
{
    if (std::isnan(value)) return py::none();
    return py::float_(value);
}

void define_table(py::module_& module)
{
    py::class_<Input>(module, "Input", "An input series of an indicator, in the order the call takes them.")
        .def_property_readonly("name", [](const Input& input) { return text(input.name); })
        .def_property_readonly(
            "element", [](const Input& input) { return input.element == Element::real ? "real" : "integer"; },
            "'real' (float64) or 'integer' (int32)")
        .def_property_readonly(
            "column", [](const Input& input) { return text(input.column); },
            "the bar column kq reads it from by default; '' for none")
        .def_property_readonly(
            "constant", [](const Input& input) { return input.constant; },
            "an int series without a column: the value every bar gets")
        .def_property_readonly(
            "constant_name", [](const Input& input) { return text(input.constant_name); },
            "what that one value is called ('cycle' for cycles); '' for a float series")
        .def("__repr__", [](const Input& input) { return "<Input " + std::string(input.name) + ">"; });

    py::class_<Parameter>(module, "Parameter", "An int parameter of an indicator, in the order the call takes them.")
        .def_property_readonly("name", [](const Parameter& parameter) { return text(parameter.name); })
        .def_property_readonly("default", [](const Parameter& parameter) { return parameter.default_value; })
        .def_property_readonly("min", [](const Parameter& parameter) { return parameter.min; })
        .def_property_readonly(
            "max",
            [](const Parameter& parameter) -> py::object {
                if (parameter.max) return py::int_(*parameter.max);
                return py::none();
            },
            "a constant upper bound, or None")
        .def_property_readonly(
            "max_expression", [](const Parameter& parameter) { return text(parameter.max_expression); },
            "an upper bound that depends on the call ('size - 1', or another parameter's name), or ''")
        .def_property_readonly("help", [](const Parameter& parameter) { return text(parameter.help); })
        .def("__repr__", [](const Parameter& parameter) { return "<Parameter " + std::string(parameter.name) + ">"; });

    py::class_<Indicator>(module, "Indicator", "One indicator of the table.")
        .def_property_readonly("ordinal", [](const Indicator& indicator) { return indicator.ordinal; })
        .def_property_readonly("export_name", [](const Indicator& indicator) { return text(indicator.export_name); })
        .def_property_readonly("command", [](const Indicator& indicator) { return text(indicator.command); })
        .def_property_readonly("tag", [](const Indicator& indicator) { return text(indicator.tag); })
        .def_property_readonly("summary", [](const Indicator& indicator) { return text(indicator.summary); })
        .def_property_readonly("page", [](const Indicator& indicator) { return text(indicator.page); })
        .def_property_readonly("inputs",
                               [](const Indicator& indicator) {
                                   py::tuple inputs(indicator.inputs.size());
                                   for (std::size_t n = 0; n < indicator.inputs.size(); ++n)
                                       inputs[n] = py::cast(&indicator.inputs[n], py::return_value_policy::reference);
                                   return inputs;
                               })
        .def_property_readonly("parameters",
                               [](const Indicator& indicator) {
                                   py::tuple parameters(indicator.parameters.size());
                                   for (std::size_t n = 0; n < indicator.parameters.size(); ++n)
                                       parameters[n] =
                                           py::cast(&indicator.parameters[n], py::return_value_policy::reference);
                                   return parameters;
                               })
        .def_property_readonly("has_warmup", [](const Indicator& indicator) { return indicator.has_warmup(); })
        .def_property_readonly(
            "output_min", [](const Indicator& indicator) { return bound(indicator.output_min); }, "None: unbounded")
        .def_property_readonly(
            "output_max", [](const Indicator& indicator) { return bound(indicator.output_max); }, "None: unbounded")
        .def("__repr__",
             [](const Indicator& indicator) { return "<Indicator " + std::string(indicator.export_name) + ">"; });

    module.def(
        "indicators",
        [] {
            const std::span<const Indicator> table = api::indicators();
            py::tuple indicators(table.size());
            for (std::size_t n = 0; n < table.size(); ++n)
                indicators[n] = py::cast(&table[n], py::return_value_policy::reference);
            return indicators;
        },
        "Every indicator, in ordinal order.");
}

}  // namespace

}  // namespace kq::python

PYBIND11_MODULE(_core, module)
{
    using namespace kq::python;
    module.doc() = "The kq_inds core, called directly: the indicator table and one function per indicator.";
    error_type = py::object(py::module_::import("kq_inds._errors").attr("KqIndsError")).release().ptr();
    module.attr("NO_VALUE") = kq::NO_VALUE;
    define_table(module);
    for (const Indicator& indicator : kq::api::indicators()) {
        if (!define_any(module, indicator, std::make_index_sequence<max_inputs>()))
            throw std::runtime_error(std::string(indicator.export_name) + " takes more inputs or parameters than "
                                                                          "the module has functions for");
    }
}
