#include "request.h"

namespace kq::host {

Request default_request(const api::Indicator& indicator)
{
    Request request{&indicator, {}, {}};
    for (const api::Input& input : indicator.inputs) {
        Source& source = request.inputs.emplace_back(Source{std::nullopt, input.constant});
        if (!input.column.empty()) source.column = std::string(input.column);
    }
    for (const api::Parameter& parameter : indicator.parameters) request.parameters.push_back(parameter.default_value);
    return request;
}

}  // namespace kq::host
