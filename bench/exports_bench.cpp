// Every indicator of the table but the Mobility Oscillator (mobility_bench.cpp
// has cases of its own), as bars per second, through the core. Those with
// kernels run in their straightforward form and SSE2 beside the call as the
// export makes it (the process's kernel, the fastest the processor runs), on
// the same bars in the same run, so that the ratios hold for the machine;
// the others run as they are.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/indicator_table.h"
#include "random_walk.h"
#include "simd/kernel.h"

namespace kq {
namespace {

using api::Indicator;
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

// The series an input reads by default, by its column.
const std::vector<double>& column(const Bars& bars, std::string_view name)
{
    if (name == "high") return bars.high;
    if (name == "low") return bars.low;
    if (name == "volume") return bars.volume;
    return bars.close;
}

// What a benchmark varies besides the length, found by name in the
// indicator's parameters, or else its int series: the window; the passes
// (each parameter bounded by them at that bound, the whole cascade); or a
// cycle of twice the window at every bar.
struct Sweep {
    std::string_view name;
    std::vector<std::int64_t> values;
};
const Sweep window{"period", {14, 50, 100}};
const Sweep passes{"levels", {4, 8}};
const Sweep cycle{"cycles", {14, 50, 100}};  // labelled "period", as it is the window
const Sweep wide_windows{"period", {14, 32, 50, 100, 200}};

struct Call {
    const Indicator* indicator;
    std::optional<Kernel> kernel;  // none: the process's own, as the export calls it
    const Sweep* sweep;            // nullptr: the defaults
};

void measure(benchmark::State& state, Call call)
{
    const Indicator& indicator = *call.indicator;
    const int size = static_cast<int>(state.range(0));
    const int swept = call.sweep ? static_cast<int>(state.range(1)) : 0;
    const Bars bars = bars_of(size);

    api::Arguments arguments;
    std::vector<int> integers;
    std::size_t real = 0;
    for (const api::Input& input : indicator.inputs) {
        if (input.element == api::Element::integer) {
            integers.assign(static_cast<std::size_t>(size), call.sweep == &cycle ? 2 * swept : input.constant);
            continue;
        }
        arguments.reals[real] = column(bars, input.column).data();
        ++real;
    }
    arguments.integers = integers.data();
    arguments.size = size;
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) {
        const api::Parameter& parameter = indicator.parameters[p];
        arguments.parameters[p] = parameter.default_value;
        if (call.sweep && (parameter.name == call.sweep->name || parameter.max_expression == call.sweep->name))
            arguments.parameters[p] = swept;
    }

    std::vector<double> out(static_cast<std::size_t>(size));
    for (auto _ : state) {
        const Status status = call.kernel ? indicator.compute_with(arguments, out.data(), *call.kernel)
                                          : indicator.compute(arguments, out.data());
        if (!status) {
            state.SkipWithError(status.message());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size);
}

const Sweep* sweep_for(const Indicator& indicator)
{
    for (const Sweep* sweep : {&window, &passes})
        for (const api::Parameter& parameter : indicator.parameters)
            if (parameter.name == sweep->name) return sweep;
    if (indicator.parameters.empty())
        for (const api::Input& input : indicator.inputs)
            if (input.name == cycle.name) return &cycle;
    return nullptr;
}

struct Form {
    const char* name;
    std::optional<Kernel> kernel;
};

// "export" is the call as a host makes it: the fastest kernel the processor runs.
void register_indicators()
{
    const Form forms[] = {{"reference", Kernel::reference}, {"sse2", Kernel::sse2}, {"export", std::nullopt}};
    for (const Indicator& indicator : api::indicators()) {
        if (indicator.export_name == "kq_mo") continue;
        const Sweep* sweep = sweep_for(indicator);
        for (const Form& form : forms) {
            if (form.kernel && (!indicator.has_kernels || !kernel_runs_here(*form.kernel))) continue;
            const std::string name = std::string(indicator.export_name) + "/" + form.name;
            auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), measure, Call{&indicator, form.kernel, sweep});
            if (sweep) {
                benchmark->ArgNames({"bars", sweep == &cycle ? "period" : std::string(sweep->name)});
                benchmark->ArgsProduct({{500, 100'000, 1'000'000}, sweep->values});
            }
            else {
                benchmark->ArgNames({"bars"})->Args({500})->Args({100'000})->Args({1'000'000});
            }
            benchmark->Unit(benchmark::kMicrosecond);
        }
    }
}

// The widest kernels forced, side by side in one run, on 100,000 bars at
// windows on both sides of avx512_least_period (window_sweep.h), where the
// avx512 kernel takes AVX2 for the call: kq_cmo/wide/avx2 against
// kq_cmo/wide/avx512 and so on. The Mobility Oscillator takes AVX2 under
// both.
void register_widest_kernels()
{
    for (const Indicator& indicator : api::indicators()) {
        if (!indicator.has_kernels || indicator.export_name == "kq_mo" || sweep_for(indicator) != &window) continue;
        for (const Kernel kernel : {Kernel::avx2, Kernel::avx512}) {
            if (!kernel_runs_here(kernel)) continue;
            const std::string name = std::string(indicator.export_name) + "/wide/" + std::string(kernel_name(kernel));
            benchmark::RegisterBenchmark(name.c_str(), measure, Call{&indicator, kernel, &wide_windows})
                ->ArgNames({"bars", "period"})
                ->ArgsProduct({{100'000}, wide_windows.values})
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace
}  // namespace kq

// The table may be filled in at static initialisation (GCC does so), in no
// order with this file's: the benchmarks are registered from main.
int main(int argc, char** argv)
{
    kq::register_indicators();
    kq::register_widest_kernels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
