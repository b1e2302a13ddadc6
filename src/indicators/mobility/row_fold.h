// Single rows of the T Matrix, each folded exactly as the plain form folds
// it: the rows a bar's output reads, without the rest of the matrix; and
// the estimate of every row that picks them.
#ifndef KQ_INDS_INDICATORS_MOBILITY_ROW_FOLD_H
#define KQ_INDS_INDICATORS_MOBILITY_ROW_FOLD_H

#include "simd/kernel.h"

namespace kq::mobility_rows {

// Rows rows[0 ... count - 1] (1-based) for window bars 0 ... bars - 1,
// newest first. Every high, low and boundary is finite and every high is
// at or above its low: then T(1, k) is the only share the point-mass rule
// sets apart, and the fold takes every row by the rule of rows 2 on (row
// 1, if listed, comes out as a value its caller does not read).
struct RowFold {
    const double* boundaries;  // B(1) ... B(resolution + 1)
    const int* rows;
    int count;
    const double* highs;
    const double* lows;
    int bars;
};

// Each form sets cpdf[r] = CPDF(rows[r]): T(rows[r], 1) + ... +
// T(rows[r], bars), added in that order from +0.0, each share with its own
// true division, and the sum divided by the bar count.
using FoldRows = void (*)(const RowFold& fold, double* cpdf);

// The form for `kernel` (the portable one where this build has no vector
// form of its own).
FoldRows fold_rows_for(Kernel kernel);

#if defined(KQ_INDS_AVX2_KERNELS)
// In row_fold_avx2.cpp; only on a processor with AVX2.
void fold_rows_avx2(const RowFold& fold, double* cpdf);
#endif
#if defined(KQ_INDS_AVX512_KERNELS)
// In row_fold_avx512.cpp; only on a processor with AVX-512 F and DQ.
void fold_rows_avx512(const RowFold& fold, double* cpdf);
#endif

// One bar's whole share in the estimate's fixed point. Every estimate is a
// whole number of units below 2^53 (2048 bars of 2^40 units each at most),
// so estimates add and come off again with no rounding at all.
inline constexpr double whole_share = 0x1p40;

// The estimate of T(j, k) for rows j = 2 ... count and window bars
// 0 ... bars - 1: (B(j) - l) x (whole_share / (h - l)) between 0 and a whole
// share, rounded to whole units. It is within 4.01 units in the last place
// of a share plus half a unit of the exact share (docs/mobility_bound.md).
// Needs finite values, high >= low, and a range of 0 or of 2^-900 or more.
struct RowEstimate {
    const double* boundaries;  // B(1) ... B(count)
    int count;
    const double* highs;
    const double* lows;
    int bars;
    double* scratch;  // room for one double per bar
};

// estimate[j - 1] += sign x the bars' estimated T(j, k), for j = 2 ... count.
using EstimateRows = void (*)(const RowEstimate& step, double sign, double* estimate);
EstimateRows estimate_rows_for(Kernel kernel);

// The same for one bar entering the window and one leaving it, on the same
// boundaries: estimate[j - 1] += entering's share - leaving's share.
using ReplaceBar = void (*)(const double* boundaries, int count, double entering_high, double entering_low,
                            double leaving_high, double leaving_low, double* estimate);
ReplaceBar replace_bar_for(Kernel kernel);

// bin_estimate[j] = estimate[j] - estimate[j - 1] for bins j = 1 ... bins
// (bin j's estimate); then candidates[0 ...] = the bins whose estimate is
// within `margin` of the largest, in index order. Returns their count, or -1
// when they are more than `most`.
using ScanBins = int (*)(const double* estimate, int bins, double margin, int most, double* bin_estimate,
                         int* candidates);
ScanBins scan_bins_for(Kernel kernel);

#if defined(KQ_INDS_AVX2_KERNELS)
void estimate_rows_avx2(const RowEstimate& step, double sign, double* estimate);
int scan_bins_avx2(const double* estimate, int bins, double margin, int most, double* bin_estimate, int* candidates);
void replace_bar_avx2(const double* boundaries, int count, double entering_high, double entering_low,
                      double leaving_high, double leaving_low, double* estimate);
#endif

}  // namespace kq::mobility_rows

#endif
