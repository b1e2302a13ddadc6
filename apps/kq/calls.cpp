/*
 * Runs each request's indicator on the prepared columns and collects either its values or its
 * refusal. call_each shares the requests out among threads; for each, outcome_of builds the
 * arguments, makes the call and, on a refusal, has failing_bar repeat it on shorter runs to find
 * the bar to blame. The prepared columns are only read, so the threads share them without a lock.
 */
#include "calls.h"

#include <algorithm>
#include <atomic>

#include "core_call.h"
#include "threads.h"

namespace kq::host {

namespace {

// arguments may point into constant, so a Call can be moved, which keeps the vector's buffer, but
// a copy would still point into the original.
struct Call {
    const api::Indicator& indicator;
    api::Arguments arguments;
    std::vector<int> constant;  // an int series without a column
};

Call arguments_of(const Request& request, const std::vector<std::optional<std::size_t>>& sources,
                  const Prepared& prepared)
{
    const api::Indicator& indicator = *request.indicator;
    Call call{indicator, {}, {}};
    call.arguments.size = prepared.size;
    std::size_t reals = 0;
    for (std::size_t i = 0; i < indicator.inputs.size(); ++i) {
        // Real inputs fill the real slots in their own order, skipping integer ones. Their source
        // must be set, which prepare ensures by throwing for a real input without a column.
        if (indicator.inputs[i].element == api::Element::real) {
            call.arguments.reals.at(reals++) = prepared.reals.at(*sources[i]).data();
        }
        else if (sources[i]) {
            call.arguments.integers = prepared.integers.at(*sources[i]).data();
        }
        else {
            call.constant.assign(static_cast<std::size_t>(prepared.size), request.inputs[i].constant);
            call.arguments.integers = call.constant.data();
        }
    }
    for (std::size_t p = 0; p < request.parameters.size(); ++p) call.arguments.parameters.at(p) = request.parameters[p];
    return call;
}

// Every indicator is causal: bar i depends on bars 0 to i alone, so the
// bars before the first refused window compute, and a bisection over the
// number of bars finds it.
std::optional<std::size_t> failing_bar(const Call& call, const std::string& message, std::vector<double>& slots)
{
    api::Arguments arguments = call.arguments;
    // The message must match too, as a shorter run may be refused for another reason.
    const auto refused_alike = [&](int size) {
        arguments.size = size;
        const Status status = call_core(call.indicator, arguments, slots.data());
        return !status && status.message() == message;
    };
    int refused = call.arguments.size;  // refused alike with this many bars
    int low = 0;                        // not known to be refused alike with this many
    // If 7 of 10 bars are the fewest refused, the tries are 5, 7 and 6, and bar 6 is returned.
    while (refused - low > 1) {
        const int middle = low + (refused - low) / 2;
        if (refused_alike(middle))
            refused = middle;
        else
            low = middle;
    }
    // A refusal that holds even for one bar is not put down to any bar.
    if (refused < 2) return std::nullopt;
    arguments.size = refused - 1;
    if (!call_core(call.indicator, arguments, slots.data()).ok()) return std::nullopt;
    return static_cast<std::size_t>(refused - 1);
}

Outcome outcome_of(const Request& request, const std::vector<std::optional<std::size_t>>& sources,
                   const Prepared& prepared)
{
    const Call call = arguments_of(request, sources, prepared);
    Outcome outcome;
    outcome.out.resize(static_cast<std::size_t>(prepared.size));
    const Status status = call_core(call.indicator, call.arguments, outcome.out.data());
    if (status) return outcome;
    outcome.refusal = std::string(status.message());
    // The output buffer serves as scratch space for the repeated calls and is emptied afterwards.
    outcome.failing_bar = failing_bar(call, *outcome.refusal, outcome.out);
    outcome.out = {};
    return outcome;
}

}  // namespace

std::vector<Outcome> call_each(const std::vector<Request>& requests, const Prepared& prepared, unsigned jobs)
{
    // Sized beforehand, so each thread writes only its own elements and the order matches the
    // requests.
    std::vector<Outcome> outcomes(requests.size());
    std::atomic<std::size_t> next{0};
    run_on_threads(static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), requests.size())), [&] {
        for (std::size_t i = next++; i < requests.size(); i = next++)
            outcomes[i] = outcome_of(requests[i], prepared.sources[i], prepared);
    });
    return outcomes;
}

}  // namespace kq::host
