// A parameter's upper bound for one call: the table states it as a constant,
// as "size - 1", or as another parameter's name.
#ifndef KQ_INDS_API_BOUNDS_H
#define KQ_INDS_API_BOUNDS_H

#include <cstddef>
#include <optional>
#include <span>

#include "api/indicator_table.h"

namespace kq::api {

// The largest value parameter `p` may take in a call of `size` bars whose
// parameters are `parameters`; none where it has no upper bound.
inline std::optional<int> upper_bound(const Indicator& indicator, std::size_t p, int size,
                                      std::span<const int> parameters)
{
    const Parameter& parameter = indicator.parameters[p];
    if (parameter.max) return parameter.max;
    if (parameter.max_expression == "size - 1") return size - 1;
    for (std::size_t q = 0; q < indicator.parameters.size(); ++q)
        if (indicator.parameters[q].name == parameter.max_expression) return parameters[q];
    return std::nullopt;
}

}  // namespace kq::api

#endif
