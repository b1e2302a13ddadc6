// The library's heaviest export: every bar rebuilds the share of each window
// bar below each of resolution + 1 boundaries. Reported as bars per second,
// each fast kernel beside the reference in the same run, so the ratios come
// from one machine at one moment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kq_inds.h"
#include "mobility.h"
#include "random_walk.h"

namespace {

using kq::Kernel;

using kq::bench::Bars;
using kq::bench::random_walk;

// Arguments: bars, period, resolution. The export is timed as the host calls
// it (its own choice of kernel); the others through the kernel seam.
template <class Call> void run(benchmark::State& state, Call&& call)
{
    const int size = static_cast<int>(state.range(0));
    const int period = static_cast<int>(state.range(1));
    const int resolution = static_cast<int>(state.range(2));
    Bars bars = random_walk(size);
    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        call(bars, size, period, resolution, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // A failed call zeroes its output and stops early: no baseline then.
    if (out[0] != KQ_NO_VALUE) state.SkipWithError("kq_mo failed on the benchmark bars (see kq_inds.txt)");
    state.SetItemsProcessed(state.iterations() * size);
}

void BM_MobilityOscillator(benchmark::State& state)
{
    run(state, [](Bars& bars, int size, int period, int resolution, double* out) {
        kq_mo(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution, out);
    });
}

void BM_MobilityKernel(benchmark::State& state, Kernel kernel)
{
    if (!kq::kernel_runs_here(kernel)) return state.SkipWithError("kernel not available on this processor");
    run(state, [kernel](Bars& bars, int size, int period, int resolution, double* out) {
        kq::mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution, out,
                                kernel);
    });
}

void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"bars", "period", "resolution"})
        ->Args({500, 20, 20})  // the host's typical call
        ->Args({100'000, 10, 10})
        ->Args({100'000, 20, 20})
        ->Args({100'000, 50, 50})
        ->Args({1'000'000, 20, 20})
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_MobilityKernel, reference, Kernel::reference)->Apply(cases);
BENCHMARK(BM_MobilityOscillator)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, portable, Kernel::portable)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, sse2, Kernel::sse2)->Apply(cases);
BENCHMARK_CAPTURE(BM_MobilityKernel, avx2, Kernel::avx2)->Apply(cases);

}  // namespace
