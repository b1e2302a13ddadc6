// Reproducible bars for tests that need more than a handful: ranges,
// midpoints, extremes and the volume-like third series all change from bar
// to bar, so that no window is trivially exact.
#ifndef KQ_INDS_TESTS_WANDERING_BARS_H
#define KQ_INDS_TESTS_WANDERING_BARS_H

#include <cstddef>
#include <vector>

namespace kq::test {

inline std::vector<double> wandering_highs(int n)
{
    std::vector<double> highs;
    for (int i = 0; i < n; ++i) highs.push_back(100.0 + (i * 37 % 11) * 0.25 - (i % 3) * 0.5);
    return highs;
}

// Each below its high by a range of its own.
inline std::vector<double> wandering_lows(int n)
{
    const std::vector<double> highs = wandering_highs(n);
    std::vector<double> lows;
    for (int i = 0; i < n; ++i) lows.push_back(highs[static_cast<std::size_t>(i)] - 0.5 - (i * 13 % 7) * 0.125);
    return lows;
}

inline std::vector<double> wandering_volumes(int n)
{
    std::vector<double> volumes;
    for (int i = 0; i < n; ++i) volumes.push_back(1000.0 + (i * 29 % 17) * 10.0);
    return volumes;
}

}  // namespace kq::test

#endif
