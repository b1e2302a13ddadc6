// The bars every benchmark runs on.
#ifndef KQ_INDS_BENCH_RANDOM_WALK_H
#define KQ_INDS_BENCH_RANDOM_WALK_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kq::bench {

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    std::vector<double> volume;
};

// A daily-looking random walk in whole cents, `drift` cents a bar on
// average. The engine's output is fixed by the standard and only integer
// arithmetic shapes it, so every platform benchmarks the same bars.
inline Bars walk(int count, std::uint64_t seed, std::int64_t drift)
{
    std::mt19937_64 engine(seed);
    auto cents = [&engine](std::uint64_t below) { return static_cast<std::int64_t>(engine() % below); };
    Bars bars;
    std::int64_t close = 5'000;
    for (int i = 0; i < count; ++i) {
        const std::int64_t open = close;
        close = std::max<std::int64_t>(1'000, close + cents(61) - 30 + drift);
        const std::int64_t high = std::max(open, close) + cents(20);
        const std::int64_t low = std::min(open, close) - cents(20);
        bars.high.push_back(static_cast<double>(high) / 100.0);
        bars.low.push_back(static_cast<double>(low) / 100.0);
        bars.close.push_back(static_cast<double>(close) / 100.0);
        bars.volume.push_back(static_cast<double>(100'000 + cents(900'000)));
    }
    return bars;
}

inline Bars random_walk(int count) { return walk(count, 20'240'601, 0); }

}  // namespace kq::bench

#endif
