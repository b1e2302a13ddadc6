// Coverage-guided fuzzing of every indicator of the table, through the core:
// no write outside out[0, size), inputs untouched, every slot written on
// success, values within the table's output range, a refusal's message
// tagged with its indicator, equal arguments giving equal results, and
// every kernel that runs here giving the very bits and messages of every
// other. abi_check.cpp then holds the export to what the core returned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "abi_check.h"
#include "api/indicator_table.h"
#include "call_buffers.h"
#include "core/no_value.h"
#include "fuzz_input.h"
#include "simd/kernel.h"

namespace {

using kq::fuzz::Call;
using kq::fuzz::Inputs;
using kq::fuzz::Outcome;
using kq::fuzz::violation;

std::optional<std::string> refusal_of(const kq::Status& status)
{
    if (status) return std::nullopt;
    return std::string(status.message());
}

Outcome run_core(const Call& call, const Inputs& inputs)
{
    return kq::fuzz::run(call, inputs, "the core",
                         [&](double* out) { return refusal_of(call.indicator->compute(inputs.arguments(), out)); });
}

bool in_range(double v, double lo, double hi) { return std::isnan(v) || v == kq::NO_VALUE || (v >= lo && v <= hi); }

void check_success(const Call& call, const Outcome& outcome)
{
    const kq::api::Indicator& indicator = *call.indicator;
    for (const double v : outcome.out)
        if (kq::fuzz::bits(v) == kq::fuzz::kUnwritten) violation(call, "the core left an output slot unwritten");
    if (std::isnan(indicator.output_min)) return;  // unbounded
    for (const double v : outcome.out)
        if (!in_range(v, indicator.output_min, indicator.output_max))
            violation(call, "a value lies outside the indicator's range: " + std::to_string(v));
}

// One line, the indicator's tag, two colons and a reason.
void check_refusal(const Call& call, const std::string& message)
{
    const std::string prefix = std::string(call.indicator->tag) + "::";
    if (!message.starts_with(prefix) || message.size() == prefix.size())
        violation(call, "the refusal \"" + message + "\" does not start with \"" + prefix + "\" and a reason");
    if (message.find_first_of("\r\n") != std::string::npos)
        violation(call, "the refusal \"" + message + "\" is more than one line");
}

void check_same(const Call& call, const Outcome& expected, const Outcome& actual, const std::string& what)
{
    if (actual.refusal != expected.refusal)
        violation(call, what + ": " + actual.refusal.value_or("success") + " against " +
                            expected.refusal.value_or("success"));
    if (!actual.refusal && !kq::fuzz::same_bits(actual.out, expected.out))
        violation(call, what + ": " + kq::fuzz::first_difference(actual.out, expected.out));
}

// Every kernel this build and processor run, against the call without one
// (the chosen kernel): the same status, and on success the same bits, NaN
// sign and payload included.
void check_kernels(const Call& call, const Inputs& inputs, const Outcome& chosen)
{
    const kq::api::Indicator& indicator = *call.indicator;
    if (indicator.compute_with == nullptr) return;
    for (const kq::Kernel kernel : kq::all_kernels()) {
        if (!kq::kernel_runs_here(kernel)) continue;
        const std::string who = "the " + std::string(kq::kernel_name(kernel)) + " kernel";
        const Outcome outcome = kq::fuzz::run(call, inputs, who.c_str(), [&](double* out) {
            return refusal_of(indicator.compute_with(inputs.arguments(), out, kernel));
        });
        check_same(call, chosen, outcome,
                   who + " differs from the " + std::string(kq::kernel_name(kq::chosen_kernel())) + " kernel");
    }
}

// Parameters without an upper bound in the table multiply the work of a call
// (the Mobility Oscillator's period and resolution); inputs far beyond any
// chart's would only slow the search down.
bool too_slow(const Call& call)
{
    double steps = std::max(call.size, 1);
    const auto parameters = call.indicator->parameters;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        if (parameters[p].max || !parameters[p].max_expression.empty()) continue;
        if (call.params[p] < parameters[p].min) return false;  // refused before any work
        steps *= call.params[p];
    }
    return steps > 4e6;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kq::fuzz::abi_check_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Call call = kq::fuzz::decode(data, size);
    if (too_slow(call)) return 0;
    const Inputs inputs(call);

    const Outcome first = run_core(call, inputs);
    if (first.refusal)
        check_refusal(call, *first.refusal);
    else
        check_success(call, first);

    // No state survives a call: the same arguments, the same status and
    // every slot the same, whatever a refusal left there.
    const Outcome again = run_core(call, inputs);
    if (again.refusal != first.refusal || !kq::fuzz::same_bits(again.out, first.out))
        violation(call, "the same call gave a different result");

    check_kernels(call, inputs, first);
    kq::fuzz::check_export(call, inputs, first);
    return 0;
}
