// The one entry JavaScript calls: any indicator of the table, by ordinal, on
// series and parameters that index.js has laid out in the module's memory.
#include <emscripten/emscripten.h>

#include <cstddef>

#include "api/indicator_table.h"

namespace {

// The last call's outcome. Its message stays valid until the next call, which
// is all JavaScript needs to read it; the module runs one call at a time.
kq::Status last_call;

// Said by the binding, not the core: only a caller that bypasses index.js
// gets it.
constexpr const char* no_such_indicator = "kq-inds: no indicator has this ordinal";

const kq::api::Indicator* indicator_with(int ordinal)
{
    for (const kq::api::Indicator& indicator : kq::api::indicators())
        if (indicator.ordinal == ordinal) return &indicator;
    return nullptr;
}

}  // namespace

extern "C" {

// `reals` holds the indicator's double series and `parameters` its ints, each
// in the table's order; `integers` is its int series, if it has one. Returns
// the refusal's message, or null when the call succeeded.
EMSCRIPTEN_KEEPALIVE const char* kq_wasm_compute(int ordinal, const double* const* reals, const int* integers, int size,
                                                 const int* parameters, double* out)
{
    const kq::api::Indicator* indicator = indicator_with(ordinal);
    if (indicator == nullptr) return no_such_indicator;

    // The generated Arguments has room for every indicator of the table.
    kq::api::Arguments arguments;
    std::size_t real_count = 0;
    for (const kq::api::Input& input : indicator->inputs) {
        if (input.element != kq::api::Element::real) continue;
        arguments.reals[real_count] = reals[real_count];
        ++real_count;
    }
    arguments.integers = integers;
    arguments.size = size;
    for (std::size_t i = 0; i < indicator->parameters.size(); ++i) arguments.parameters[i] = parameters[i];

    last_call = indicator->compute(arguments, out);
    return last_call.message();
}
}
