// The library's heaviest export: every bar needs the share of each window
// bar below each of resolution + 1 boundaries. Reported as bars per second,
// each fast kernel beside the reference in the same run, so the ratios come
// from one machine at one moment, on two series: the random walk every
// benchmark uses and a trending one, whose extremes change more often. All
// through the core: the export adds nothing to a call that succeeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/status.h"
#include "indicators/mobility/bin_estimate.h"
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_fast.h"
#include "random_walk.h"

namespace {

using kq::Kernel;

using kq::bench::Bars;
using kq::bench::random_walk;

// The random walk drifting up 4 cents a bar, about a quarter of its typical
// move: new highs enter often, so the window's extremes change on more bars.
Bars trending_walk(int count) { return kq::bench::walk(count, 20'240'602, 4); }

Bars series(std::int64_t which, int count) { return which == 0 ? random_walk(count) : trending_walk(count); }

// The share of bars after the first window whose Highest and Lowest equal
// the bar before's: those the fast kernels compute one column for. The
// benchmark bars hold whole cents, so plain comparisons serve.
double reused_share(const Bars& bars, int period)
{
    const int size = static_cast<int>(bars.high.size());
    if (size <= period) return 0.0;
    int reused = 0;
    double last_highest = 0.0;
    double last_lowest = 0.0;
    for (int bar = period - 1; bar < size; ++bar) {
        const auto first = static_cast<std::ptrdiff_t>(bar - period + 1);
        const auto end = static_cast<std::ptrdiff_t>(bar + 1);
        const double highest = *std::max_element(bars.high.begin() + first, bars.high.begin() + end);
        const double lowest = *std::min_element(bars.low.begin() + first, bars.low.begin() + end);
        reused += bar > period - 1 && highest == last_highest && lowest == last_lowest;
        last_highest = highest;
        last_lowest = lowest;
    }
    return static_cast<double>(reused) / static_cast<double>(size - period);
}

// Arguments: series (0 random walk, 1 trending), bars, period, resolution.
// The Oscillator is timed as the export calls it (the process's kernel), the
// others with the kernel named.
template <class Call> void run(benchmark::State& state, Call&& call)
{
    const int size = static_cast<int>(state.range(1));
    const int period = static_cast<int>(state.range(2));
    const int resolution = static_cast<int>(state.range(3));
    Bars bars = series(state.range(0), size);
    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        // A refusal stops early: no baseline then.
        if (const kq::Status status = call(bars, size, period, resolution, out.data()); !status) {
            state.SkipWithError(status.message());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size);
    state.counters["reused"] = reused_share(bars, period);
}

void BM_MobilityOscillator(benchmark::State& state)
{
    run(state, [](Bars& bars, int size, int period, int resolution, double* out) {
        return kq::mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution,
                                       out);
    });
}

void BM_MobilityKernel(benchmark::State& state, Kernel kernel)
{
    if (!kq::kernel_runs_here(kernel)) return state.SkipWithError("kernel not available on this processor");
    run(state, [kernel](Bars& bars, int size, int period, int resolution, double* out) {
        return kq::mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution,
                                       out, kernel);
    });
}

// The process's kernel in one fast form: the column ring (the whole T
// Matrix kept from bar to bar, what the export ran before the candidate
// rows) or the candidate rows (only the rows a bar's output reads), so the
// export's choice by setting can be checked against both.
void BM_MobilityForm(benchmark::State& state, kq::MobilityForm form)
{
    run(state, [form](Bars& bars, int size, int period, int resolution, double* out) {
        return kq::mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution,
                                       out, kq::chosen_kernel(), form);
    });
}

#if defined(KQ_INDS_AVX2_KERNELS)
// The column ring's floor: (resolution + 1) x period additions per bar in
// their fixed order, with AVX2, over a ring of columns already filled. A
// form that keeps every row must do these; the candidate rows do not.
void BM_MobilityOrderedSums(benchmark::State& state)
{
    if (!kq::kernel_runs_here(Kernel::avx2)) return state.SkipWithError("kernel not available on this processor");
    const int size = static_cast<int>(state.range(1));
    const int period = static_cast<int>(state.range(2));
    const int count = static_cast<int>(state.range(3)) + 1;
    std::vector<double> columns(static_cast<std::size_t>(count) * static_cast<std::size_t>(period));
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<double>(i % 7) / 8.0;
    std::vector<double> cpdf(static_cast<std::size_t>(count));
    kq::mobility_fast::BarStep step{nullptr, count, nullptr, nullptr, period, columns.data(), 0, false, false, false};
    for (auto _ : state) {
        for (int bar = period - 1; bar < size; ++bar) {
            step.newest_slot = bar % period;
            kq::mobility_fast::sum_cpdf_avx2(step, cpdf.data());
            benchmark::DoNotOptimize(cpdf.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size);
}
#endif

// The candidate rows' estimate of every bin built anew, as on a bar whose
// Highest or Lowest changed, for each window of the random walk.
// Arguments: period, resolution.
void BM_MobilityEstimate(benchmark::State& state, Kernel kernel)
{
    using kq::mobility_rows::BinGrid;
    if (!kq::kernel_runs_here(kernel)) return state.SkipWithError("kernel not available on this processor");
    const int period = static_cast<int>(state.range(0));
    const int resolution = static_cast<int>(state.range(1));
    const int size = 10'000;
    const Bars bars = random_walk(size);
    std::vector<BinGrid> grids;
    for (int bar = period - 1; bar < size; ++bar) {
        const auto first = static_cast<std::ptrdiff_t>(bar - period + 1);
        const auto end = static_cast<std::ptrdiff_t>(bar + 1);
        const double highest = *std::max_element(bars.high.begin() + first, bars.high.begin() + end);
        const double lowest = *std::min_element(bars.low.begin() + first, bars.low.begin() + end);
        const double step = (highest - lowest) / static_cast<double>(resolution);
        grids.push_back(BinGrid{resolution, lowest, step, 1.0 / step});
    }
    const kq::mobility_rows::EstimateWindow window = kq::mobility_rows::estimate_forms_for(kernel).window;
    std::vector<double> estimate(static_cast<std::size_t>(kq::mobility_rows::estimate_slots(resolution)));
    for (auto _ : state) {
        for (std::size_t k = 0; k < grids.size(); ++k) {
            window(grids[k], bars.high.data() + k, bars.low.data() + k, period, estimate.data());
            benchmark::DoNotOptimize(estimate.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grids.size()));
}

void estimate_cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"period", "resolution"});
    for (const auto& [period, resolution] :
         std::vector<std::pair<int, int>>{{20, 20}, {50, 50}, {8, 200}, {20, 60}, {60, 20}, {200, 200}, {20, 500}})
        benchmark->Args({period, resolution});
}

void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"series", "bars", "period", "resolution"});
    for (const std::int64_t which : {0, 1}) {
        benchmark
            ->Args({which, 500, 20, 20})  // the host's typical call
            ->Args({which, 100'000, 10, 10})
            ->Args({which, 100'000, 14, 10})
            ->Args({which, 100'000, 20, 20})
            ->Args({which, 100'000, 50, 50})
            ->Args({which, 100'000, 100, 20})
            ->Args({which, 100'000, 8, 200})
            ->Args({which, 1'000'000, 20, 20});
    }
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_MobilityKernel, reference, Kernel::reference)->Apply(cases);
BENCHMARK(BM_MobilityOscillator)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityForm, column_ring, kq::MobilityForm::column_ring)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityForm, candidate_rows, kq::MobilityForm::candidate_rows)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, portable, Kernel::portable)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, sse2, Kernel::sse2)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, avx2, Kernel::avx2)->Apply(cases);
#if defined(KQ_INDS_AVX2_KERNELS)
BENCHMARK(BM_MobilityOrderedSums)->Apply(cases);
#endif
BENCHMARK_CAPTURE(BM_MobilityEstimate, sse2, Kernel::sse2)->Apply(estimate_cases);
BENCHMARK_CAPTURE(BM_MobilityEstimate, avx2, Kernel::avx2)->Apply(estimate_cases);
BENCHMARK_CAPTURE(BM_MobilityEstimate, avx512, Kernel::avx512)->Apply(estimate_cases);

}  // namespace
