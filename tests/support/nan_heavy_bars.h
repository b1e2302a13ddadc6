// Reproducible bars built to tell kernels apart: NaNs of both signs with
// several payloads (quiet and signalling), infinities, signed zeros,
// subnormals and huge values among prices in quarters, flat runs, and
// stretches scaled down to subnormals or up towards overflow. Only integer
// arithmetic shapes them (the engine's output is fixed by the standard), so
// every platform builds the same bars.
#ifndef KQ_INDS_TESTS_NAN_HEAVY_BARS_H
#define KQ_INDS_TESTS_NAN_HEAVY_BARS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kq::test {

struct HeavyBars {
    std::array<std::vector<double>, 3> series;  // high, low, a close between them
    std::vector<int> integers;                  // from centre / 2 to about 1.5 x centre
};

inline constexpr std::uint64_t kSpecialBits[] = {
    0x7FF8'0000'0000'0000ull,  // NaN
    0xFFF8'0000'0000'0000ull,  // -NaN
    0x7FF8'0000'0000'0001ull,  // NaN, payload 1
    0xFFFC'0000'DEAD'0000ull,  // -NaN, another payload
    0x7FF0'0000'0000'0001ull,  // signalling NaN
    0xFFF4'0000'0000'BEEFull,  // -signalling NaN
    0x7FF0'0000'0000'0000ull,  // inf
    0xFFF0'0000'0000'0000ull,  // -inf
    0x0000'0000'0000'0000ull,  // 0.0
    0x8000'0000'0000'0000ull,  // -0.0
    0x0000'0000'0000'0001ull,  // the least subnormal
    0x8000'0000'0000'0001ull,  // its negative
    0x7FEF'FFFF'FFFF'FFFFull,  // the greatest double
    0xFFEF'FFFF'FFFF'FFFFull,  // its negative
};

// `special_in` of every 1000 values is one of kSpecialBits; a run repeats the
// last bar 1 to 40 times on about one bar in 16. Where no value is special,
// low <= close <= high, as on a chart. The int series stays within the range
// of a cycle, `integer_centre` >= 4.
inline HeavyBars nan_heavy_bars(int n, std::uint64_t seed, int special_in, int integer_centre)
{
    std::mt19937_64 engine(seed);
    const auto below = [&engine](std::uint64_t limit) { return engine() % limit; };
    const auto maybe_special = [&](double value) {
        if (below(1000) >= static_cast<std::uint64_t>(special_in)) return value;
        return std::bit_cast<double>(kSpecialBits[below(std::size(kSpecialBits))]);
    };
    HeavyBars bars;
    std::int64_t quarters = 400;
    std::int64_t spread = 1;
    double scale = 1.0;
    int run = 0;
    for (int i = 0; i < n; ++i) {
        // No run of a bar whose high is its low: a window of nothing but
        // that bar is refused by the Mobility Oscillator before any kernel runs.
        if (i > 0 && run == 0 && spread > 0 && below(16) == 0) run = 1 + static_cast<int>(below(40));
        if (run > 0) {
            --run;
            for (auto& s : bars.series) s.push_back(s.back());
            bars.integers.push_back(bars.integers.back());
            continue;
        }
        if (below(50) == 0) scale = std::array{1.0, 1.0, 0x1p-1070, 0x1p1010}[below(4)];
        quarters += static_cast<std::int64_t>(below(9)) - 4;
        spread = below(12) == 0 ? 0 : 1 + static_cast<std::int64_t>(below(5));
        const auto price = [&](std::int64_t q) { return static_cast<double>(q) * 0.25 * scale; };
        bars.series[0].push_back(maybe_special(price(quarters + spread)));
        bars.series[1].push_back(maybe_special(price(quarters)));
        bars.series[2].push_back(
            maybe_special(price(quarters + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(spread) + 1)))));
        const int offset = static_cast<int>(below(static_cast<std::uint64_t>(integer_centre))) - integer_centre / 2;
        bars.integers.push_back(integer_centre + offset);
    }
    return bars;
}

}  // namespace kq::test

#endif
