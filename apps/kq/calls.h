// The indicators called on one file's prepared columns, through the core's
// own functions: a refusal comes back as the core's status, with its message.
#ifndef KQ_APPS_KQ_CALLS_H
#define KQ_APPS_KQ_CALLS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "columns.h"
#include "request.h"

namespace kq::host {

struct Outcome {
    std::vector<double> out;             // empty when refused
    std::optional<std::string> refusal;  // the core's message
    // For a refusal that the data brought about: the bar that ends the first
    // window the core refuses, that is the fewest bars refused the same way
    // where one bar fewer compute.
    std::optional<std::size_t> failing_bar;
};

// One outcome per request, in order, on up to `jobs` threads. Safe on many
// threads at once.
std::vector<Outcome> call_each(const std::vector<Request>& requests, const Prepared& prepared, unsigned jobs);

}  // namespace kq::host

#endif
