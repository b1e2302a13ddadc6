// The Mobility Oscillator's kernels on plain doubles and on SSE2; the AVX2
// ones are built from the same text in mobility_avx2.cpp.
#include "indicators/mobility/mobility_fast.h"

#include <algorithm>
#include <cmath>

#include "indicators/mobility/mobility_columns.h"

namespace kq::mobility_fast {

// Without a NaN the result is the largest value, ties going to the earlier
// one, which `value > running ? value : running` keeps as a chain of maximum
// instructions with no branch to mispredict. With a NaN, the element-by-
// element rule: a running value that is not at or above the next value
// (smaller, or either NaN) gives way to it.
double highest(const double* newest, int count)
{
    double running = newest[0];
    bool saw_nan = std::isnan(running);
    for (int i = 1; i < count; ++i) {
        const double value = newest[-i];
        saw_nan |= std::isnan(value);
        running = value > running ? value : running;
    }
    if (!saw_nan) return running;
    running = newest[0];
    for (int i = 1; i < count; ++i) running = running >= newest[-i] ? running : newest[-i];
    return running;
}

namespace {

// The window of bar `newest`'s index is values[newest - index].
int first_nan_index(const double* newest, int count)
{
    int index = 0;
    while (index < count && !std::isnan(newest[-index])) ++index;
    return index;
}

// DoubleArray::lowest over a window, newest value first.
double lowest_of(const double* newest, int count)
{
    double running = newest[0];
    for (int i = 1; i < count; ++i)
        if (running > newest[-i]) running = newest[-i];
    return running;
}

}  // namespace

// Without a NaN, one pass gives both scans' value and the index of the
// first value equal to it: a later equal value never takes over, and an
// earlier one would have been taken first.
template <class Beyond> WindowExtremes::Extreme WindowExtremes::first_extreme(const double* newest, Beyond beyond) const
{
    Extreme found{newest[0], 0};
    for (int i = 1; i < bars_; ++i) {
        const bool further = beyond(newest[-i], found.value);
        found.value = further ? newest[-i] : found.value;
        found.index = further ? i : found.index;
    }
    return found;
}

void WindowExtremes::scan_highs(int bar)
{
    const double* const newest = high_ + bar;
    if (newest_nan_ < bars_)
        highest_.value = mobility_fast::highest(newest, bars_);
    else
        highest_ = first_extreme(newest, [](double value, double held) { return value > held; });
}

void WindowExtremes::scan_lows(int bar)
{
    const double* const newest = low_ + bar;
    if (newest_nan_ < bars_)
        lowest_.value = lowest_of(newest, bars_);
    else
        lowest_ = first_extreme(newest, [](double value, double held) { return value < held; });
}

void WindowExtremes::filled()
{
    const int bar = bars_ - 1;
    newest_nan_ = std::min(first_nan_index(high_ + bar, bars_), first_nan_index(low_ + bar, bars_));
    scan_highs(bar);
    scan_lows(bar);
}

void WindowExtremes::scan_both(int bar)
{
    scan_highs(bar);
    scan_lows(bar);
}

bool cpdf_portable(const BarStep& step, double* cpdf) { return bar_cpdf<ScalarLanes>(step, cpdf); }

#if defined(KQ_INDS_SSE2_KERNELS)
bool cpdf_sse2(const BarStep& step, double* cpdf) { return bar_cpdf<Sse2Lanes>(step, cpdf); }
#endif
#if defined(KQ_INDS_NEON_KERNELS)
bool cpdf_neon(const BarStep& step, double* cpdf) { return bar_cpdf<NeonLanes>(step, cpdf); }
#endif

}  // namespace kq::mobility_fast
