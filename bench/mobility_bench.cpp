// The library's heaviest export: every bar rebuilds a (resolution + 1) x
// period table of range shares. Reported as bars per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kq_inds.h"

namespace {

constexpr int kBars = 100'000;

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
};

// A daily-looking random walk in whole cents. The engine's output is fixed by
// the standard and only integer arithmetic shapes it, so every platform
// benchmarks the same bars.
Bars random_walk(int count)
{
    std::mt19937_64 engine(20'240'601);
    auto cents = [&engine](std::uint64_t below) { return static_cast<std::int64_t>(engine() % below); };
    Bars bars;
    std::int64_t close = 5'000;
    for (int i = 0; i < count; ++i) {
        const std::int64_t open = close;
        close = std::max<std::int64_t>(1'000, close + cents(61) - 30);
        const std::int64_t high = std::max(open, close) + cents(20);
        const std::int64_t low = std::min(open, close) - cents(20);
        bars.high.push_back(static_cast<double>(high) / 100.0);
        bars.low.push_back(static_cast<double>(low) / 100.0);
        bars.close.push_back(static_cast<double>(close) / 100.0);
    }
    return bars;
}

void BM_MobilityOscillator(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    const int resolution = static_cast<int>(state.range(1));
    Bars bars = random_walk(kBars);
    std::vector<double> out(kBars);
    for (auto _ : state) {
        kq_mo(bars.high.data(), bars.low.data(), bars.close.data(), kBars, period, resolution, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // A failed call zeroes its output and stops early: no baseline then.
    if (out[0] != KQ_NO_VALUE) state.SkipWithError("kq_mo failed on the benchmark bars (see kq_inds.txt)");
    state.SetItemsProcessed(state.iterations() * kBars);
}

BENCHMARK(BM_MobilityOscillator)
    ->ArgNames({"period", "resolution"})
    ->Args({10, 10})
    ->Args({20, 20})
    ->Args({50, 50})
    ->Unit(benchmark::kMillisecond);

}  // namespace
