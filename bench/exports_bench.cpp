// Every export but the Mobility Oscillator (mobility_bench.cpp), as bars per
// second. The window exports run in their straightforward form beside the
// kernels their export can pick, on the same bars in the same run, so that
// the ratios hold for the machine; the others run as they are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "kq_inds.h"
#include "random_walk.h"
#include "simd/kernel.h"

namespace kq {
namespace {

using bench::Bars;
using bench::random_walk;

Bars bars_of(int count)
{
    static const Bars million = random_walk(1'000'000);
    const auto first = [count](const std::vector<double>& v) {
        return std::vector<double>(v.begin(), v.begin() + count);
    };
    return {first(million.high), first(million.low), first(million.close), first(million.volume)};
}

// No kernel: the export itself, as the host calls it.
using Run = std::function<void(Bars&, int size, int period, double* out, std::optional<Kernel> kernel)>;

struct Export {
    const char* name;
    Run run;
};

const Export exports[] = {
    {"kq_cmo",
     [](Bars& b, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel) return void(cmo(b.high.data(), size, period, out, *kernel));
         kq_cmo(b.high.data(), size, period, out);
     }},
    {"kq_demark",
     [](Bars& b, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel) return void(demark(b.high.data(), b.low.data(), size, period, out, *kernel));
         kq_demark(b.high.data(), b.low.data(), size, period, out);
     }},
    {"kq_rwihi",
     [](Bars& b, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel)
             return void(random_walk_index(WalkOf::highs, b.high.data(), b.low.data(), size, period, out, *kernel));
         kq_rwihi(b.high.data(), b.low.data(), size, period, out);
     }},
    {"kq_rwilo",
     [](Bars& b, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel)
             return void(random_walk_index(WalkOf::lows, b.high.data(), b.low.data(), size, period, out, *kernel));
         kq_rwilo(b.high.data(), b.low.data(), size, period, out);
     }},
    {"kq_reactivity",
     [](Bars& b, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel) return void(reactivity(b.high.data(), b.low.data(), b.volume.data(), size, period, out, *kernel));
         kq_reactivity(b.high.data(), b.low.data(), b.volume.data(), size, period, out);
     }},
};

// Its straightforward form only: every bar that gets a value obtains and
// releases a window pair of its own, and those requests take most of its time.
void dynamic_cycle_cmo(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int period = static_cast<int>(state.range(1));
    Bars bars = bars_of(size);
    std::vector<int> cycles(static_cast<std::size_t>(size), 2 * period);
    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        kq_dCycleCmo(bars.high.data(), cycles.data(), size, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out[0] != KQ_NO_VALUE) state.SkipWithError("the call failed (see kq_inds.txt)");
    state.SetItemsProcessed(state.iterations() * size);
}

// The whole cascade: `levels` passes, then the smooth of the last.
void redundant_haar(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int levels = static_cast<int>(state.range(1));
    Bars bars = bars_of(size);
    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        kq_redunhaar(bars.high.data(), size, levels, levels, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out.back() == 0.0) state.SkipWithError("the call failed (see kq_inds.txt)");
    state.SetItemsProcessed(state.iterations() * size);
}

void measure(benchmark::State& state, const Export& which, std::optional<Kernel> kernel)
{
    const int size = static_cast<int>(state.range(0));
    const int period = static_cast<int>(state.range(1));
    Bars bars = bars_of(size);
    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        which.run(bars, size, period, out.data(), kernel);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out[0] != KQ_NO_VALUE) state.SkipWithError("the call failed (see kq_inds.txt)");
    state.SetItemsProcessed(state.iterations() * size);
}

struct Form {
    const char* name;
    std::optional<Kernel> kernel;
};

// "export" is the call as a host makes it: the fastest kernel the processor runs.
const bool registered = [] {
    const Form forms[] = {{"reference", Kernel::reference}, {"sse2", Kernel::sse2}, {"export", std::nullopt}};
    for (const Export& which : exports) {
        for (const Form& form : forms) {
            if (form.kernel && !kernel_runs_here(*form.kernel)) continue;
            const std::string name = std::string(which.name) + "/" + form.name;
            benchmark::RegisterBenchmark(name.c_str(), measure, which, form.kernel)
                ->ArgNames({"bars", "period"})
                ->ArgsProduct({{500, 100'000, 1'000'000}, {14, 50, 100}})
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("kq_dCycleCmo/export", dynamic_cycle_cmo)
        ->ArgNames({"bars", "period"})
        ->ArgsProduct({{500, 100'000, 1'000'000}, {14, 50, 100}})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("kq_redunhaar/export", redundant_haar)
        ->ArgNames({"bars", "levels"})
        ->ArgsProduct({{500, 100'000, 1'000'000}, {4, 8}})
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
}  // namespace kq
