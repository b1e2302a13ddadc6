// kq_inds._core: the indicator table, and one function per indicator that
// calls the core on numpy arrays without the GIL and raises
// kq_inds.KqIndsError with the core's own message when it refuses.
//
// The functions are plain CPython ones (vectorcall, numpy's C API): a call on
// a float64 array costs about what a bare ctypes call does. Anything else
// (lists, pandas objects, other dtypes) goes through kq_inds._calling, which
// converts it and calls back here.
#define PY_SSIZE_T_CLEAN
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <pythread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/floating_point_scope.h"
#include "api/indicator_table.h"
#include "core/interruption.h"
#include "core/no_value.h"

namespace py = pybind11;

namespace kq::python {

namespace {

using api::Element;
using api::Indicator;
using api::Input;
using api::Parameter;

// The table's Arguments has a fixed number of real slots and one integer pointer, hence the + 1.
// This and max_parameters size the bound, given_ and arrays_ arrays; define() throws at import for
// an indicator that exceeds either, so the loops that index those arrays need no bounds check of
// their own.
constexpr std::size_t max_inputs = std::tuple_size_v<decltype(api::Arguments::reals)> + 1;  // and one int series
constexpr std::size_t max_parameters = std::tuple_size_v<decltype(api::Arguments::parameters)>;
constexpr std::size_t options = 3;  // raw, strict, out
// One slot for each argument a call can name, in the order of Function::names. Slots for raw,
// strict and out follow the indicator's own inputs and parameters directly, so their index depends
// on the indicator and not on these maxima.
constexpr std::size_t max_arguments = max_inputs + max_parameters + options;

// Below this many bars a call keeps the GIL: handing it over and back costs
// more than the work, and on many threads the calls would queue for it.
constexpr npy_intp gil_release_bars = 2048;
// From this many bars a call on the main thread can be stopped by Ctrl-C.
constexpr npy_intp interruptible_bars = 1 << 16;

// Looked up once at import and kept for the life of the process (never
// released: the interpreter may be gone by then).
PyObject* error_type = nullptr;  // kq_inds.KqIndsError
PyObject* slow_call = nullptr;   // kq_inds._calling.call, set by the package
// Called by Prepared::prepare as convert(name, is_integer, value) for an input that usable() turns
// down; its result is checked by usable() again before the core sees the data.
PyObject* converter = nullptr;   // kq_inds._calling.convert
// Python runs its signal handlers on the main thread alone, so InterruptWatch compares the calling
// thread with this and does nothing on another one.
unsigned long main_thread = 0;

// The length is passed because a string_view need not end in a null character.
py::str text(std::string_view view) { return py::str(view.data(), view.size()); }

// One extension function: its indicator and its arguments' names, interned.
struct Function {
    const Indicator* indicator = nullptr;
    // method.ml_name points into this string's buffer, so it must not change once define() has
    // run. _set_names therefore rewrites only `name`.
    std::string export_name;  // the extension function's own name
    std::string name;         // as errors call it: the package's function, once it says so
    std::string doc;
    // The order is also the slot order of the `bound` arrays: with 2 inputs and 1 parameter, slots
    // 0 and 1 are the inputs, 2 the parameter, and 3, 4 and 5 raw, strict and out. Each entry
    // holds a reference that is kept for good.
    std::vector<PyObject*> names;  // inputs, parameters, raw, strict, out
    // CPython keeps a pointer to this definition and does not copy it, so the Function must
    // outlive the Python callable made from it.
    PyMethodDef method{};
};

// Filled by define() at import and not freed. compute_columns searches it by export name, and
// _set_names walks it to change the names used in errors.
std::vector<Function*> functions;

std::size_t inputs_of(const Function& function) { return function.indicator->inputs.size(); }
std::size_t parameters_of(const Function& function) { return function.indicator->parameters.size(); }

// ---- Ctrl-C during a long call ----
//
// Python's handler only notes a SIGINT for the interpreter to act on later,
// which a thread inside the core never does. For the length of a long call
// on the main thread a handler of ours goes in front of it: it sets the flag
// the core watches and passes the signal on, so that PyErr_CheckSignals runs
// the Python handler once the core has stopped.
std::atomic<bool> interrupt_seen{false};
// Saved by InterruptWatch before on_interrupt is installed, since a signal may arrive at once and
// on_interrupt reads it without a lock. One copy is enough because only the main thread installs
// the handler.
struct sigaction python_handler {};

// Runs in signal context, so it does no more than store to an atomic and forward the signal; it
// must not allocate, lock or touch Python objects. Relaxed order is enough because the flag
// publishes no other data.
void on_interrupt(int signal, siginfo_t* info, void* context)
{
    interrupt_seen.store(true, std::memory_order_relaxed);
    // The two handler fields may share storage, and SA_SIGINFO says which of them is set; calling
    // through the other would use a wrong signature.
    if (python_handler.sa_flags & SA_SIGINFO)
        python_handler.sa_sigaction(signal, info, context);
    else
        python_handler.sa_handler(signal);
}

// Scope guard around the stretch where the core runs without the GIL. The constructor swaps the
// handler in and points the core at the flag, and stop() undoes both. The destructor calls stop()
// too, which does nothing the second time, so the handler is restored on every way out of the
// scope.
class InterruptWatch {
public:
    explicit InterruptWatch(bool wanted)
    {
        if (!wanted || PyThread_get_thread_ident() != main_thread) return;
        struct sigaction current {};
        if (sigaction(SIGINT, nullptr, &current) != 0) return;
        // With SA_SIGINFO set the handler is a function by definition, so sa_handler is compared
        // with the two special values only when that flag is clear.
        const bool function =
            (current.sa_flags & SA_SIGINFO) != 0 || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (!function) return;  // the default ends the process anyway; an ignored one stays ignored
        python_handler = current;
        struct sigaction ours = current;
        ours.sa_sigaction = on_interrupt;
        // on_interrupt takes three arguments, so SA_SIGINFO must be on whatever Python's handler
        // used. SA_RESETHAND is taken out because it would put back the default action after the
        // first signal, and a second Ctrl-C during the same call would then end the process.
        ours.sa_flags = (current.sa_flags | SA_SIGINFO) & ~static_cast<int>(SA_RESETHAND);
        // On failure installed_ stays false, so the call runs on without a watch and stop() leaves
        // the process's handler alone.
        if (sigaction(SIGINT, &ours, nullptr) != 0) return;
        installed_ = true;
        watch_for_interruption(&interrupt_seen);
    }
    ~InterruptWatch() { stop(); }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Whether a SIGINT came while the watch was on; the flag is cleared.
    bool stop()
    {
        // Makes a second call harmless: the explicit stop() in compute_all is followed by the
        // destructor's, which must neither restore the handler again nor clear a flag that belongs
        // to a later watch.
        if (!installed_) return false;
        installed_ = false;
        watch_for_interruption(nullptr);
        sigaction(SIGINT, &python_handler, nullptr);
        // Read and cleared in one step, after Python's handler is back, so the next watch starts
        // from false and a signal that came just before the restore is still reported.
        return interrupt_seen.exchange(false, std::memory_order_relaxed);
    }

private:
    bool installed_ = false;
};

// ---- arguments ----

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// An int parameter: an int or any integer that says so (__index__), not a
// bool, in the range of a C int.
bool read_int(const Function& function, const Parameter& parameter, PyObject* value, int& number)
{
    // bool is a subclass of int and has __index__, so True would otherwise pass as 1. A float such
    // as 14.0 has no __index__ and is turned down here instead of being truncated.
    if (PyBool_Check(value) || !PyIndex_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be an int, not %s", function.name.c_str(),
                     std::string(parameter.name).c_str(), type_name(value).c_str());
        return false;
    }
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) return false;
    int overflow = 0;
    // Out of range of long long, this returns -1 with overflow nonzero and no Python error, so -1
    // alone proves nothing. For 2**70, wide is -1 and overflow 1: the error check lets it pass and
    // the range check rejects it. A true -1 has overflow 0 and goes through both, left for
    // check_ranges to judge.
    const long long wide = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (wide == -1 && PyErr_Occurred()) return false;
    if (overflow != 0 || wide < INT_MIN || wide > INT_MAX) {
        PyObject* shown = PyObject_Str(value);
        PyErr_Format(PyExc_OverflowError, "%s = %S does not fit in a C int", std::string(parameter.name).c_str(),
                     shown != nullptr ? shown : value);
        Py_XDECREF(shown);
        return false;
    }
    number = static_cast<int>(wide);
    return true;
}

// A null value means the option was not given, and `flag` keeps what the caller set beforehand.
// Python and numpy booleans are accepted, but truthiness is not: 1 or an empty list is a
// TypeError, so a misplaced positional argument does not silently switch an option.
bool read_flag(const char* name, PyObject* value, bool& flag)
{
    if (value == nullptr) return true;
    if (PyBool_Check(value) || PyArray_IsScalar(value, Bool)) {
        flag = PyObject_IsTrue(value) == 1;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s must be True or False, not %s", name, type_name(value).c_str());
    return false;
}

// "from 1 to len(series) - 1", "of at least 5", "from 0 to levels (4)".
std::string valid_range(const Indicator& indicator, const Parameter& parameter, std::span<const int> given)
{
    // The cases go from a constant bound to the series' length to another parameter's name; a
    // parameter with none of these is described by its minimum alone. When the bound is another
    // parameter, its value in this call is shown as well, since that is what made the argument
    // wrong.
    std::string range = std::to_string(parameter.min);
    if (parameter.max) return "from " + range + " to " + std::to_string(*parameter.max);
    if (parameter.max_expression == "size - 1")
        return "from " + range + " to len(" + std::string(indicator.inputs[0].name) + ") - 1";
    for (std::size_t q = 0; q < indicator.parameters.size(); ++q)
        if (indicator.parameters[q].name == parameter.max_expression)
            return "from " + range + " to " + std::string(parameter.max_expression) + " (" + std::to_string(given[q]) +
                   ")";
    return "of at least " + range;
}

// The table's ranges, but the one that depends on the series' length: a
// series too short for its parameters is not a wrong argument.
bool check_ranges(const Function& function, std::span<const int> given)
{
    const Indicator& indicator = *function.indicator;
    // Needs every parameter read beforehand, because a bound can name a parameter that comes later
    // in the list. The expression "size - 1" matches no parameter's name, so such a parameter
    // passes here with its other limits checked, and too_short() deals with the length.
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) {
        const Parameter& parameter = indicator.parameters[p];
        bool within = given[p] >= parameter.min;
        if (parameter.max) within = within && given[p] <= *parameter.max;
        for (std::size_t q = 0; q < indicator.parameters.size(); ++q)
            if (indicator.parameters[q].name == parameter.max_expression) within = within && given[p] <= given[q];
        if (!within) {
            PyErr_Format(PyExc_ValueError, "%s() argument '%s' must be an int %s, got %d", function.name.c_str(),
                         std::string(parameter.name).c_str(), valid_range(indicator, parameter, given).c_str(),
                         given[p]);
            return false;
        }
    }
    return true;
}

// Too few bars for the library to compute anything: fewer than it takes at
// all, or no more than a parameter bounded by the length.
bool too_short(const Indicator& indicator, int size, std::span<const int> given)
{
    // Example for a parameter bounded by "size - 1": with a value of 14, 14 bars are too short
    // because 14 > 13, while 15 bars are enough because 14 > 14 is false.
    if (size < indicator.size_min) return true;
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p)
        if (indicator.parameters[p].max_expression == "size - 1" && given[p] > size - 1) return true;
    return false;
}

// A float64 (int32 for an int series) array of one dimension, C-contiguous,
// aligned, in this machine's byte order: what the core reads as it is.
bool usable(PyObject* value, Element element)
{
    // PyArray_Check also admits subclasses. Contiguity, alignment and byte order come from
    // PyArray_ISCARRAY_RO, which does not ask for a writable array: inputs are only read.
    if (!PyArray_Check(value)) return false;
    auto* array = reinterpret_cast<PyArrayObject*>(value);
    return PyArray_NDIM(array) == 1 && PyArray_TYPE(array) == (element == Element::real ? NPY_DOUBLE : NPY_INT32) &&
           PyArray_ISCARRAY_RO(array);
}

bool writable_output(PyObject* value, npy_intp size)
{
    // Stricter than usable(): PyArray_ISCARRAY also demands that the array be writable, and the
    // length must match exactly. `out` is never converted, because the results would then land in
    // a copy the caller does not hold.
    if (!PyArray_Check(value)) return false;
    auto* array = reinterpret_cast<PyArrayObject*>(value);
    return PyArray_NDIM(array) == 1 && PyArray_TYPE(array) == NPY_DOUBLE && PyArray_ISCARRAY(array) &&
           PyArray_DIM(array, 0) == size;
}

bool overlaps(PyObject* a, PyObject* b)
{
    // Compares half-open byte ranges, which are exact because both arrays are contiguous by now.
    // With x at [100, 180) and y at [180, 260), 100 < 260 holds but 180 < 180 does not, so
    // neighbours do not overlap. Two empty arrays never do.
    auto* x = reinterpret_cast<PyArrayObject*>(a);
    auto* y = reinterpret_cast<PyArrayObject*>(b);
    const auto x0 = reinterpret_cast<std::uintptr_t>(PyArray_DATA(x));
    const auto y0 = reinterpret_cast<std::uintptr_t>(PyArray_DATA(y));
    return x0 < y0 + static_cast<std::uintptr_t>(PyArray_NBYTES(y)) &&
           y0 < x0 + static_cast<std::uintptr_t>(PyArray_NBYTES(x));
}

// Only the slots that may hold the marker, and there only the marker itself.
void clear_warm_up(const api::WarmUp& warm_up, const api::Arguments& arguments, double* out)
{
    int slots = 0;
    switch (warm_up.kind) {
    case api::WarmUp::none:
        return;
    // The sum is taken in long long so that a large parameter plus the offset cannot overflow an
    // int, then limited to the output. A parameter of 14 with offset -1 gives 13 slots on 100
    // bars, but 10 on a series of 10.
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

// Always returns nullptr with a Python error set, so a caller can return its result directly. The
// error is normally error_type(export name, message, {parameter: value}); if building it fails,
// the Python error from that failure is left instead.
PyObject* raise_refusal(const Function& function, const Status& status, std::span<const int> given)
{
    const Indicator& indicator = *function.indicator;
    PyObject* parameters = PyDict_New();
    if (parameters == nullptr) return nullptr;
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) {
        PyObject* value = PyLong_FromLong(given[p]);
        // PyDict_SetItem takes its own reference, so `value` is released on the success path as
        // well as on failure.
        if (value == nullptr || PyDict_SetItem(parameters, function.names[inputs_of(function) + p], value) != 0) {
            Py_XDECREF(value);
            Py_DECREF(parameters);
            return nullptr;
        }
        Py_DECREF(value);
    }
    // The "s#" format takes pointer and length, so the name needs no terminator; the length must
    // be a Py_ssize_t, which is what PY_SSIZE_T_CLEAN above the Python header promises.
    PyObject* error =
        PyObject_CallFunction(error_type, "s#sO", indicator.export_name.data(),
                              static_cast<Py_ssize_t>(indicator.export_name.size()), status.message(), parameters);
    Py_DECREF(parameters);
    if (error == nullptr) return nullptr;
    PyErr_SetObject(error_type, error);
    Py_DECREF(error);
    return nullptr;
}

// The arguments by position: inputs, parameters, raw, strict, out (borrowed;
// nullptr where not given).
bool bind(const Function& function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          std::array<PyObject*, max_arguments>& bound)
{
    // `bound` must arrive filled with nullptr, as that is how a slot is seen to be free. The
    // pointers stored are borrowed from the caller, who keeps them alive for the length of the
    // call.
    const std::size_t total = function.names.size();
    if (static_cast<std::size_t>(nargs) > total) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zu arguments (%zd given)", function.name.c_str(), total,
                     nargs);
        return false;
    }
    for (Py_ssize_t n = 0; n < nargs; ++n) bound[static_cast<std::size_t>(n)] = args[n];
    if (kwnames != nullptr) {
        const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            // In the vectorcall layout the keyword values follow the positional ones in args: with
            // nargs 2, the first keyword's value is args[2]. Names are compared by identity first,
            // which usually settles it since both sides are interned, and by content only when
            // that finds nothing.
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            std::size_t slot = total;
            for (std::size_t n = 0; n < total && slot == total; ++n)
                if (key == function.names[n]) slot = n;
            for (std::size_t n = 0; n < total && slot == total; ++n)
                if (PyUnicode_Compare(key, function.names[n]) == 0) slot = n;
            if (slot == total) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function.name.c_str(),
                             key);
                return false;
            }
            if (bound[slot] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", function.name.c_str(), key);
                return false;
            }
            bound[slot] = args[nargs + k];
        }
    }
    // Only inputs and parameters are required. Slots for raw, strict and out may stay null, and
    // the code that reads them supplies the default.
    const std::size_t required = inputs_of(function) + parameters_of(function);
    for (std::size_t n = 0; n < required; ++n)
        if (bound[n] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%U'", function.name.c_str(),
                         function.names[n]);
            return false;
        }
    return true;
}

// Hands the whole call to kq_inds._calling.call(export, inputs, parameters,
// raw, strict, out), which converts the inputs and calls back.
PyObject* call_slowly(const Function& function, const std::array<PyObject*, max_arguments>& bound)
{
    if (slow_call == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "kq_inds._core is used without the kq_inds package");
        return nullptr;
    }
    const std::size_t inputs = inputs_of(function);
    const std::size_t parameters = parameters_of(function);
    PyObject* input_tuple = PyTuple_New(static_cast<Py_ssize_t>(inputs));
    PyObject* parameter_tuple = PyTuple_New(static_cast<Py_ssize_t>(parameters));
    if (input_tuple == nullptr || parameter_tuple == nullptr) {
        Py_XDECREF(input_tuple);
        Py_XDECREF(parameter_tuple);
        return nullptr;
    }
    for (std::size_t n = 0; n < inputs; ++n) {
        // PyTuple_SET_ITEM steals a reference while `bound` only borrows, so each item needs one
        // of its own or releasing the tuple would drop the caller's.
        Py_INCREF(bound[n]);
        PyTuple_SET_ITEM(input_tuple, static_cast<Py_ssize_t>(n), bound[n]);
    }
    for (std::size_t n = 0; n < parameters; ++n) {
        Py_INCREF(bound[inputs + n]);
        PyTuple_SET_ITEM(parameter_tuple, static_cast<Py_ssize_t>(n), bound[inputs + n]);
    }
    // The Python function receives every option explicitly, so a null slot is replaced by its
    // default: False for raw and strict, None for out. The fallbacks are borrowed, as the "O"
    // format takes its own references.
    const auto option = [&](std::size_t n, PyObject* fallback) {
        PyObject* value = bound[inputs + parameters + n];
        return value != nullptr ? value : fallback;
    };
    PyObject* result =
        PyObject_CallFunction(slow_call, "s#OOOOO", function.indicator->export_name.data(),
                              static_cast<Py_ssize_t>(function.indicator->export_name.size()), input_tuple,
                              parameter_tuple, option(0, Py_False), option(1, Py_False), option(2, Py_None));
    Py_DECREF(input_tuple);
    Py_DECREF(parameter_tuple);
    return result;
}

// One call, its arguments checked and converted, ready for the core.
class Prepared {
public:
    Prepared() = default;
    // Each object owns references to its arrays, so a copy would release them twice. compute_all
    // also works through pointers, so the object must stay where it is from prepare() until
    // result().
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared()
    {
        // Needs the GIL. prepare() can fail after filling only some of the slots, which is why
        // null entries are tolerated.
        for (PyObject* array : arrays_) Py_XDECREF(array);
        Py_XDECREF(out_);
    }

    // With the GIL. False with a Python error set.
    bool prepare(const Function& function, const std::array<PyObject*, max_arguments>& bound);

    // Without the GIL when the caller released it; nothing to do for a call
    // whose result is already written (empty, too short).
    void compute()
    {
        if (done_) return;
        // In the exports' environment whatever the process has set (another
        // library loaded into it may have turned on flush-to-zero), so the
        // bits are theirs.
        const FloatingPointScope floating_point;
        status_ = function_->indicator->compute(arguments_, slots_);
        // Read while the watch is still on, since stop() clears the flag. If the signal arrives
        // just as the core finishes, the call still counts as interrupted, and compute_all then
        // raises or computes it again.
        interrupted_ = interruption_requested();
    }
    void finish()
    {
        // Touches only the raw buffer, so it can run without the GIL. A refused call is left as
        // the core wrote it, and a done_ call already holds NaN throughout.
        if (!done_ && status_ && !raw_) clear_warm_up(function_->indicator->warm_up, arguments_, slots_);
    }
    bool interrupted() const { return !done_ && interrupted_; }
    // A call with nothing to compute counts as 0 bars, so it does not push compute_all over the
    // threshold for releasing the GIL.
    npy_intp size() const { return done_ ? 0 : arguments_.size; }

    // The result (a new reference), or nullptr with the refusal raised.
    PyObject* result()
    {
        // For a call marked done_, status_ is still the default Status, which has to read as
        // success here. The caller gets a reference of its own, because the destructor drops the
        // one in out_.
        if (!status_) return raise_refusal(*function_, status_, given_);
        Py_INCREF(out_);
        return out_;
    }
    const Status& status() const { return status_; }
    const Function& function() const { return *function_; }
    std::span<const int> given() const { return given_; }

private:
    const Function* function_ = nullptr;
    api::Arguments arguments_;
    std::array<int, max_parameters> given_{};
    bool raw_ = false;
    bool done_ = false;
    bool interrupted_ = false;
    std::array<PyObject*, max_inputs> arrays_{};  // owned
    PyObject* out_ = nullptr;                     // owned
    double* slots_ = nullptr;
    Status status_;
};

bool Prepared::prepare(const Function& function, const std::array<PyObject*, max_arguments>& bound)
{
    // Runs in a fixed order: parameters, flags, ranges, then arrays and output. A wrong parameter
    // is thus reported before any array is converted, and also for an empty or short series, which
    // would otherwise just give NaN. On failure, whatever was acquired so far is released by the
    // destructor.
    function_ = &function;
    const Indicator& indicator = *function.indicator;
    const std::size_t inputs = inputs_of(function);
    const std::size_t parameters = parameters_of(function);
    for (std::size_t p = 0; p < parameters; ++p)
        if (!read_int(function, indicator.parameters[p], bound[inputs + p], given_[p])) return false;
    bool strict = false;
    if (!read_flag("raw", bound[inputs + parameters], raw_) ||
        !read_flag("strict", bound[inputs + parameters + 1], strict))
        return false;
    if (!check_ranges(function, given_)) return false;

    // The inputs as the core reads them; an array of another dtype or layout
    // is converted by _calling.convert, which says what is wrong with it.
    npy_intp size = 0;
    std::size_t reals = 0;
    for (std::size_t n = 0; n < inputs; ++n) {
        const Input& input = indicator.inputs[n];
        PyObject* value = bound[n];
        // Both branches leave `value` as an owned reference: taken here for a usable array,
        // returned new by the converter otherwise. The ownership keeps the buffer alive while the
        // core reads it without the GIL, even if other threads drop the array.
        if (usable(value, input.element)) {
            Py_INCREF(value);
        }
        else {
            value = PyObject_CallFunction(converter, "OOO", function.names[n],
                                          input.element == Element::integer ? Py_True : Py_False, value);
            // The core receives a bare pointer and trusts its type and layout, so the converter's
            // result is tested again and not taken on faith.
            if (value != nullptr && !usable(value, input.element)) {
                Py_DECREF(value);
                PyErr_Format(PyExc_SystemError, "kq_inds._calling.convert gave an array the core cannot read");
                value = nullptr;
            }
            if (value == nullptr) return false;
        }
        // Stored before the length check, so that the destructor releases this array if the check
        // fails.
        arrays_[n] = value;
        auto* array = reinterpret_cast<PyArrayObject*>(value);
        const npy_intp length = PyArray_DIM(array, 0);
        if (n == 0) {
            size = length;
        }
        else if (length != size) {
            PyErr_Format(PyExc_ValueError, "%U and %U must have the same length, got %zd and %zd", function.names[0],
                         function.names[n], static_cast<Py_ssize_t>(size), static_cast<Py_ssize_t>(length));
            return false;
        }
        // Real series are packed in table order without gaps, apart from the integer one. Inputs
        // of real, integer, real fill reals[0], integers and reals[1].
        if (input.element == Element::real)
            arguments_.reals[reals++] = static_cast<const double*>(PyArray_DATA(array));
        else
            arguments_.integers = static_cast<const int*>(PyArray_DATA(array));
    }
    // Must come before the cast below: numpy lengths are wider than an int on 64-bit platforms,
    // and narrowing first could hand the core a wrong or negative size.
    if (size > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "%zd bars do not fit in the core's int size", static_cast<Py_ssize_t>(size));
        return false;
    }
    arguments_.size = static_cast<int>(size);
    std::copy(given_.begin(), given_.begin() + static_cast<std::ptrdiff_t>(parameters), arguments_.parameters.begin());

    PyObject* out = bound[inputs + parameters + 2];
    if (out == nullptr || out == Py_None) {
        // The new array is uninitialised; its contents mean nothing until the core or the NaN fill
        // below has written them.
        out_ = PyArray_EMPTY(1, &size, NPY_DOUBLE, 0);
        if (out_ == nullptr) return false;
    }
    else {
        if (!writable_output(out, size)) {
            PyErr_Format(PyExc_ValueError, "out must be a writable, C-contiguous float64 array of %zd elements",
                         static_cast<Py_ssize_t>(size));
            return false;
        }
        // Tested against arrays_, the arrays the core will really read, and not the caller's
        // originals. Without this the core could overwrite bars it has yet to read, and a call
        // repeated after an interruption would start from changed inputs.
        for (std::size_t n = 0; n < inputs; ++n) {
            if (overlaps(out, arrays_[n])) {
                PyErr_Format(PyExc_ValueError, "out must not share memory with %U", function.names[n]);
                return false;
            }
        }
        Py_INCREF(out);
        out_ = out;
    }
    slots_ = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out_)));

    // An empty series is finished here even with strict, while a short one is finished only
    // without it. With strict the short series goes on to the core, whose refusal then reaches the
    // caller through result().
    if (size == 0 || (!strict && too_short(indicator, arguments_.size, given_))) {
        std::fill(slots_, slots_ + size, std::numeric_limits<double>::quiet_NaN());
        done_ = true;
    }
    return true;
}

// Computes `calls`, releasing the GIL once for all of them when they are
// long enough to be worth it. False with KeyboardInterrupt (or whatever
// Python's SIGINT handler raised) set.
bool compute_all(std::span<Prepared*> calls)
{
    npy_intp bars = 0;
    // The thresholds apply to the sum, so many short calls can release the GIL together: 30 calls
    // of 100 bars are 3000, above 2048, though each alone would keep it.
    for (const Prepared* call : calls) bars += call->size();
    for (;;) {
        bool interrupted = false;
        // Without a watch, a Ctrl-C during this short work is left to the interpreter, which acts
        // on it after the function returns.
        if (bars < gil_release_bars) {
            for (Prepared* call : calls) {
                call->compute();
                call->finish();
            }
        }
        else {
            // Built before the GIL is given up and stopped before it is taken back. Below
            // interruptible_bars the watch installs nothing, and its stop() returns false.
            InterruptWatch watch(bars >= interruptible_bars);
            Py_BEGIN_ALLOW_THREADS for (Prepared* call : calls)
            {
                call->compute();
                // Leaves before finish(), as this output is only partly written. The calls after
                // it are skipped too; nothing is lost, because the loop either ends with an error
                // or computes them all from the start.
                if (call->interrupted()) break;
                call->finish();
            }
            interrupted = watch.stop();
            Py_END_ALLOW_THREADS
        }
        // A core refusal is not looked at here. It stays in the call's status_ for the caller, so
        // one refused column does not keep the others from being computed.
        if (!interrupted) return true;
        // A call stopped part way. Python's handler decides: it raises
        // (KeyboardInterrupt), or the calls are made again, whole.
        if (PyErr_CheckSignals() != 0) return false;
    }
}

// The function behind every export: bind the arguments, send unusual ones to Python, prepare,
// compute, return. The steps before compute_all hold the GIL, and an error in one of them returns
// with no core work done.
PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    // self is the nameless capsule that define() made around the Function, so the name asked for
    // must be null as well.
    const Function& function = *static_cast<const Function*>(PyCapsule_GetPointer(self, nullptr));
    std::array<PyObject*, max_arguments> bound{};
    if (!bind(function, args, nargs, kwnames, bound)) return nullptr;
    // The test is for exactly ndarray, so lists, pandas objects and ndarray subclasses take the
    // slow path. A plain ndarray of another dtype or layout stays here and is converted inside
    // prepare().
    for (std::size_t n = 0; n < inputs_of(function); ++n)
        if (!PyArray_CheckExact(bound[n])) return call_slowly(function, bound);
    Prepared prepared;
    if (!prepared.prepare(function, bound)) return nullptr;
    Prepared* calls[] = {&prepared};
    if (!compute_all(calls)) return nullptr;
    return prepared.result();
}

// _core._compute_columns([(export, inputs, parameters, out), ...]): every
// call made, the GIL released once for all of them; for each call None, or
// the KqIndsError its refusal gives (not raised).
PyObject* compute_columns(PyObject*, PyObject* list)
{
    if (!PyList_Check(list)) {
        PyErr_SetString(PyExc_TypeError, "_compute_columns takes a list");
        return nullptr;
    }
    const Py_ssize_t count = PyList_GET_SIZE(list);
    // Sized once and never grown, so the pointers collected in `calls` stay valid. On any early
    // return the vector's destructor releases the arrays of the calls already prepared.
    std::vector<Prepared> prepared(static_cast<std::size_t>(count));
    std::vector<Prepared*> calls;
    for (Py_ssize_t n = 0; n < count; ++n) {
        PyObject* item = PyList_GET_ITEM(list, n);
        PyObject* inputs = nullptr;
        PyObject* parameters = nullptr;
        PyObject* out = nullptr;
        const char* export_name = nullptr;
        // The objects parsed are borrowed from the item, and the list keeps that item alive; "O!"
        // makes sure both groups are real tuples before the PyTuple macros below read them
        // unchecked.
        if (!PyArg_ParseTuple(item, "sO!O!O", &export_name, &PyTuple_Type, &inputs, &PyTuple_Type, &parameters, &out))
            return nullptr;
        const auto found = std::find_if(functions.begin(), functions.end(),
                                        [&](const Function* f) { return f->export_name == export_name; });
        if (found == functions.end()) {
            PyErr_Format(PyExc_ValueError, "no export %s", export_name);
            return nullptr;
        }
        const Function& function = **found;
        if (static_cast<std::size_t>(PyTuple_GET_SIZE(inputs)) != inputs_of(function) ||
            static_cast<std::size_t>(PyTuple_GET_SIZE(parameters)) != parameters_of(function)) {
            PyErr_Format(PyExc_TypeError, "%s takes %zu inputs and %zu parameters", export_name, inputs_of(function),
                         parameters_of(function));
            return nullptr;
        }
        std::array<PyObject*, max_arguments> bound{};
        for (std::size_t i = 0; i < inputs_of(function); ++i)
            bound[i] = PyTuple_GET_ITEM(inputs, static_cast<Py_ssize_t>(i));
        for (std::size_t p = 0; p < parameters_of(function); ++p)
            bound[inputs_of(function) + p] = PyTuple_GET_ITEM(parameters, static_cast<Py_ssize_t>(p));
        // Only `out` is set among the options; raw and strict stay null and so false. Warm-up
        // markers therefore become NaN, and a series too short gives a column of NaN and not a
        // refusal.
        bound[inputs_of(function) + parameters_of(function) + 2] = out;
        if (!prepared[static_cast<std::size_t>(n)].prepare(function, bound)) return nullptr;
        calls.push_back(&prepared[static_cast<std::size_t>(n)]);
    }
    // Every call was prepared by now, so a bad item anywhere in the list fails before any column
    // is computed.
    if (!compute_all(calls)) return nullptr;
    PyObject* results = PyList_New(count);
    if (results == nullptr) return nullptr;
    for (Py_ssize_t n = 0; n < count; ++n) {
        Prepared& call = prepared[static_cast<std::size_t>(n)];
        PyObject* outcome = Py_None;
        Py_INCREF(outcome);
        if (!call.status()) {
            Py_DECREF(outcome);
            // Raises the error only to take it back: PyErr_Fetch clears it from the thread,
            // normalising makes `value` an exception instance, and that one reference moves into
            // the list while type and traceback are dropped.
            if (raise_refusal(call.function(), call.status(), call.given()) == nullptr) {
                PyObject* type = nullptr;
                PyObject* value = nullptr;
                PyObject* traceback = nullptr;
                PyErr_Fetch(&type, &value, &traceback);
                PyErr_NormalizeException(&type, &value, &traceback);
                Py_XDECREF(type);
                Py_XDECREF(traceback);
                outcome = value;
            }
            if (outcome == nullptr) {
                Py_DECREF(results);
                return nullptr;
            }
        }
        // Steals the reference to `outcome`, which is why None was given one above. Slots not yet
        // filled are null, which releasing the list on the failure path allows for.
        PyList_SET_ITEM(results, n, outcome);
    }
    return results;
}

// Static because the function object made from it keeps a pointer to it.
PyMethodDef compute_columns_method = {
    "_compute_columns", compute_columns, METH_O,
    "_compute_columns([(export, inputs, parameters, out), ...]): the calls of kq_inds.indicators, the GIL released "
    "once for all; for each None or its KqIndsError."};

std::string signature(const Function& function)
{
    std::string text = function.export_name + "(";
    const std::size_t required = inputs_of(function) + parameters_of(function);
    for (std::size_t n = 0; n < function.names.size(); ++n) {
        if (n > 0) text += ", ";
        text += PyUnicode_AsUTF8(function.names[n]);
        // For the last three names this writes raw=False, strict=False and out=None: `out` is
        // recognised by being the last.
        if (n >= required) text += n + 1 == function.names.size() ? "=None" : "=False";
    }
    return text + ")";
}

std::string docstring(const Indicator& indicator)
{
    std::string doc(indicator.summary);
    doc += ".\n\nThe inputs are one-dimensional numpy arrays of one length; float64 (int32 for an int series), "
           "C-contiguous ones are read as they are, others converted. Returns `out`, or a new array, with the "
           "warm-up marker turned into NaN unless `raw`; all NaN for a series too short for the parameters unless "
           "`strict`, which keeps the core's refusal. Raises kq_inds.KqIndsError with the core's message when it "
           "refuses; `out` then holds whatever the core had written.";
    return doc;
}

void define(py::module_& module, const Indicator& indicator)
{
    // Kept for the life of the process, as the functions refer to them.
    auto* function = new Function;
    // Registered here for the lookups by name; the Function is deliberately not deleted, since the
    // Python callable holds pointers into it.
    functions.push_back(function);
    function->indicator = &indicator;
    function->export_name = std::string(indicator.export_name);
    function->name = function->export_name;
    const auto intern = [](std::string_view name) {
        PyObject* interned = PyUnicode_InternFromString(std::string(name).c_str());
        if (interned == nullptr) throw py::error_already_set();
        return interned;
    };
    for (const Input& input : indicator.inputs) function->names.push_back(intern(input.name));
    for (const Parameter& parameter : indicator.parameters) function->names.push_back(intern(parameter.name));
    for (const char* option : {"raw", "strict", "out"}) function->names.push_back(intern(option));
    if (indicator.inputs.size() > max_inputs || indicator.parameters.size() > max_parameters)
        throw std::runtime_error(function->name + " takes more inputs or parameters than the module can pass");
    // A docstring that starts with the function's own name and signature, followed by a "--" line,
    // is split by CPython: the signature goes to __text_signature__, where inspect.signature finds
    // it, and the rest to __doc__. The export name must therefore match ml_name.
    function->doc = signature(*function) + "\n--\n\n" + docstring(indicator);
    function->method.ml_name = function->export_name.c_str();
    // The flags on the next line tell CPython to call this with the four arguments `call` really
    // takes. The detour through void (*)() only changes the pointer's type without a compiler
    // warning about mismatched signatures.
    function->method.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call));
    function->method.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    function->method.ml_doc = function->doc.c_str();
    // Has no destructor, so it does not free the Function. The callable takes its own reference to
    // the capsule, which therefore outlives this local handle.
    py::capsule self(static_cast<const void*>(function));
    py::object callable = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&function->method, self.ptr(), module.attr("__name__").ptr()));
    if (!callable) throw py::error_already_set();
    module.attr(function->export_name.c_str()) = callable;
}

// The table marks an output without a limit by NaN; Python sees None, which can be tested with
// `is`, whereas NaN is not equal even to itself.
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
                                   // The tuple is built anew on each access, but its items refer
                                   // to the table's own entries without copying them, so the table
                                   // has to last as long as Python may hold them.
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
            "size_min", [](const Indicator& indicator) { return indicator.size_min; },
            "the fewest bars a call accepts; 0 for any number")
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
    // numpy's C functions are reached through a table this call fills in; the PyArray calls above
    // would go through a null pointer without it, so it comes first.
    if (_import_array() < 0) throw py::error_already_set();
    module.doc() = "The kq_inds core, called directly: the indicator table and one function per indicator.";
    // release() gives up the handle without dropping the reference, so the global keeps the class
    // alive and no destructor touches Python at process exit.
    error_type = py::object(py::module_::import("kq_inds._errors").attr("KqIndsError")).release().ptr();
    main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    module.attr("NO_VALUE") = kq::NO_VALUE;
    define_table(module);
    module.def(
        "_set_calls",
        [](py::object call, py::object convert) {
            // As with error_type, the references are handed to the globals for good. A second call
            // would replace the pointers without releasing the earlier functions.
            slow_call = call.release().ptr();
            converter = convert.release().ptr();
        },
        "Called once by kq_inds._calling: the functions that take over calls on anything but usable arrays.");
    module.def(
        "_set_names",
        [](const py::dict& names) {
            // Changes only the name used in error messages. Exports not in the dict keep their
            // export name there, and the callable's own __name__ stays as define() set it.
            for (Function* function : functions)
                if (names.contains(text(function->indicator->export_name)))
                    function->name = names[text(function->indicator->export_name)].cast<std::string>();
        },
        "Called once by kq_inds: {export: the function errors name}.");
    for (const Indicator& indicator : kq::api::indicators()) define(module, indicator);
    module.attr("_compute_columns") = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&compute_columns_method, nullptr, module.attr("__name__").ptr()));
}
