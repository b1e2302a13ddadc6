// The indicators called on one file's prepared columns, through the core's
// own functions: a refusal comes back as the core's status, with its message.
#ifndef KQ_APPS_KQ_CALLS_H
#define KQ_APPS_KQ_CALLS_H

#include <optional>
#include <string>
#include <vector>

#include "columns.h"
#include "request.h"

namespace kq::host {

struct Outcome {
    std::vector<double> out;             // empty when refused
    std::optional<std::string> refusal;  // the core's message
};

// One outcome per request, in order. Safe on many threads at once.
std::vector<Outcome> call_each(const std::vector<Request>& requests, const Prepared& prepared);

}  // namespace kq::host

#endif
