// One bar's distribution with a chosen kernel, straight from
// fill_distribution, on any boundaries and window.
#ifndef KQ_INDS_TESTS_ONE_DISTRIBUTION_H
#define KQ_INDS_TESTS_ONE_DISTRIBUTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/double_array.h"
#include "indicators/mobility/mobility.h"
#include "simd/kernel.h"

namespace kq::test {

struct Distribution {
    bool computed;  // false where a window bar's high is below its low
    std::vector<double> cpdf;
};

// Highs and lows newest first, as the windows hold them.
inline Distribution distribution(Kernel kernel, const std::vector<double>& boundary_values,
                                 const std::vector<double>& highs, const std::vector<double>& lows)
{
    const auto count = static_cast<std::int64_t>(boundary_values.size());
    const auto bars = static_cast<std::int64_t>(highs.size());
    DoubleArray boundaries(count);
    DoubleArray cpdf(count);
    DoubleMatrix shares(count, bars);
    PrependWindow high_window(bars);
    PrependWindow low_window(bars);
    for (int j = 1; j <= boundaries.size; ++j) boundaries.at(j) = boundary_values[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= high_window.size; ++k) {
        high_window.at(k) = highs[static_cast<std::size_t>(k - 1)];
        low_window.at(k) = lows[static_cast<std::size_t>(k - 1)];
    }
    Distribution result{fill_distribution(kernel, cpdf, shares, boundaries, high_window, low_window), {}};
    if (result.computed) result.cpdf.assign(cpdf.data, cpdf.data + cpdf.size);
    return result;
}

}  // namespace kq::test

#endif
