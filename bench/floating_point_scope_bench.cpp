// What every export pays to compute in its own floating-point environment
// and give the host's back: one scope, entered and left.
#include <benchmark/benchmark.h>

#include "core/floating_point_scope.h"

namespace {

void BM_FloatingPointScope(benchmark::State& state)
{
    for (auto _ : state) {
        const kq::FloatingPointScope scope;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloatingPointScope);

}  // namespace
