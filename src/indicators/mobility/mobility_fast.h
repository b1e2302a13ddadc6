// The fast forms of the Mobility Oscillator's heavy steps, bit for bit what
// the plain forms give: the window's Highest, and CPDF(j) for every boundary
// from the T Matrix kept as a ring of columns.
#ifndef KQ_INDS_INDICATORS_MOBILITY_MOBILITY_FAST_H
#define KQ_INDS_INDICATORS_MOBILITY_MOBILITY_FAST_H

#include <algorithm>
#include <cmath>

#include "core/double_array.h"
#include "simd/kernel.h"

namespace kq::mobility_fast {

// What DoubleArray::highest gives on a window of `count` >= 1 values held
// newest first from the end of a series: newest[0], newest[-1], ...
double highest(const double* newest, int count);

// The Highest and Lowest of the windows of a series of bars, one bar after
// another, bit for bit what `highest` above and DoubleArray::lowest give on
// the windows (newest bar first). Read from the series itself, so that no
// window need be kept. The scans keep the first of equal values they meet,
// the newest, so each extreme is one value of the window, +0.0 or -0.0 as
// it stands there: it holds until a value at or beyond it enters or it
// leaves, and only then is the window scanned. While either window holds a
// NaN, both are scanned at every bar.
class WindowExtremes {
public:
    WindowExtremes(const double* high, const double* low, int bars) : high_(high), low_(low), bars_(bars) {}

    // The first window, that of bar bars - 1; then each bar after it in turn.
    void filled();
    void pushed(int bar)
    {
        const double entering_high = high_[bar];
        const double entering_low = low_[bar];
        // A NaN ages with the bars. At the bar it leaves (its index reaches
        // the window's size) the windows are scanned once more, so that the
        // extremes' indices hold again; after that it stays one past.
        newest_nan_ = std::isnan(entering_high) || std::isnan(entering_low) ? 0 : std::min(newest_nan_ + 1, bars_ + 1);
        if (newest_nan_ <= bars_) return scan_both(bar);
        // Neither NaN nor a NaN behind them: plain comparisons decide.
        ++highest_.index;
        ++lowest_.index;
        if (entering_high >= highest_.value)
            highest_ = {entering_high, 0};
        else if (highest_.index == bars_)
            scan_highs(bar);
        if (entering_low <= lowest_.value)
            lowest_ = {entering_low, 0};
        else if (lowest_.index == bars_)
            scan_lows(bar);
    }

    double highest() const { return highest_.value; }
    double lowest() const { return lowest_.value; }

private:
    struct Extreme {
        double value;
        int index;  // into the window, 0 the newest bar
    };
    // The window's first value that no later one lies beyond, and where.
    template <class Beyond> Extreme first_extreme(const double* newest, Beyond beyond) const;
    void scan_highs(int bar);
    void scan_lows(int bar);
    void scan_both(int bar);

    const double* high_;
    const double* low_;
    const int bars_;
    Extreme highest_{0.0, 0};
    Extreme lowest_{0.0, 0};
    int newest_nan_ = 0;  // index of the newest NaN in either window; none there from the window's size on
};

// One bar's distribution. The T Matrix's storage holds one column of `count`
// shares per window bar, T(1 ... count, k) at columns + slot x count; window
// bar k (0 the newest) lives in slot (newest_slot - k) mod bars, so a bar
// keeps its slot while it stays in the window.
struct BarStep {
    const double* boundaries;  // B(1) ... B(count)
    int count;
    const double* highs;  // the windows, newest first
    const double* lows;
    int bars;
    double* columns;
    int newest_slot;
    bool refill;          // every column anew; else only the newest bar's, the others still hold
    bool first_row_zero;  // every T(1, k) is 0.0: CPDF(1) is +0.0 without its sum
    bool last_row_whole;  // every T(count, k) is 1.0: CPDF(count) is 1.0 without its sum
};

// Each writes cpdf[0 ... count - 1] and returns true; or false, leaving
// cpdf as it was, when a bar it computes a column for has not high >= low.
bool cpdf_portable(const BarStep& step, double* cpdf);
#if defined(KQ_INDS_SSE2_KERNELS)
bool cpdf_sse2(const BarStep& step, double* cpdf);
#endif
#if defined(KQ_INDS_NEON_KERNELS)
bool cpdf_neon(const BarStep& step, double* cpdf);
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
// In mobility_avx2.cpp; only on a processor with AVX2.
bool cpdf_avx2(const BarStep& step, double* cpdf);
// The ordered sums alone, from columns already filled: what no form can
// skip, for the benchmarks to measure the rest against.
void sum_cpdf_avx2(const BarStep& step, double* cpdf);
#endif

}  // namespace kq::mobility_fast

#endif
