// The Mobility Oscillator's kernels on plain doubles and on SSE2; the AVX2
// ones are built from the same text in mobility_avx2.cpp.
#include "mobility_fast.h"

#include <cmath>

#include "mobility_columns.h"

namespace kq::mobility_fast {

// Without a NaN the result is the largest value, ties going to the earlier
// one, which `value > running ? value : running` keeps as a chain of maximum
// instructions with no branch to mispredict. With a NaN, the element-by-
// element rule: a running value that is not at or above the next value
// (smaller, or either NaN) gives way to it.
double highest(const double* values, int count)
{
    double running = values[0];
    bool saw_nan = std::isnan(running);
    for (int i = 1; i < count; ++i) {
        const double value = values[i];
        saw_nan |= std::isnan(value);
        running = value > running ? value : running;
    }
    if (!saw_nan) return running;
    running = values[0];
    for (int i = 1; i < count; ++i) running = running >= values[i] ? running : values[i];
    return running;
}

bool cpdf_portable(const BarStep& step, double* cpdf) { return bar_cpdf<ScalarLanes>(step, cpdf); }

#if defined(KQ_INDS_SSE2_KERNELS)
bool cpdf_sse2(const BarStep& step, double* cpdf) { return bar_cpdf<Sse2Lanes>(step, cpdf); }
#endif

}  // namespace kq::mobility_fast
