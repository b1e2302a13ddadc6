#include "calls.h"

#include <cstddef>

namespace kq::host {

namespace {

Outcome call(const Request& request, const std::vector<std::optional<std::size_t>>& sources, const Prepared& prepared)
{
    const api::Indicator& indicator = *request.indicator;
    const auto size = static_cast<std::size_t>(prepared.size);
    api::Arguments arguments;
    arguments.size = prepared.size;
    std::vector<int> constant;  // an int series without a column
    std::size_t reals = 0;
    for (std::size_t i = 0; i < indicator.inputs.size(); ++i) {
        if (indicator.inputs[i].element == api::Element::real) {
            arguments.reals.at(reals++) = prepared.reals.at(*sources[i]).data();
        }
        else if (sources[i]) {
            arguments.integers = prepared.integers.at(*sources[i]).data();
        }
        else {
            constant.assign(size, request.inputs[i].constant);
            arguments.integers = constant.data();
        }
    }
    for (std::size_t p = 0; p < request.parameters.size(); ++p) arguments.parameters.at(p) = request.parameters[p];

    Outcome outcome;
    outcome.out.resize(size);
    const Status status = indicator.compute(arguments, outcome.out.data());
    if (!status) return Outcome{{}, std::string(status.message())};
    return outcome;
}

}  // namespace

std::vector<Outcome> call_each(const std::vector<Request>& requests, const Prepared& prepared)
{
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < requests.size(); ++i)
        outcomes.push_back(call(requests[i], prepared.sources[i], prepared));
    return outcomes;
}

}  // namespace kq::host
