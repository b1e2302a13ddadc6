// Single rows of the T Matrix, each folded exactly as the plain form folds
// it: the rows a bar's output reads, without the rest of the matrix.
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
    const double* highs;  // the newest bar's; window bar k at highs[-k]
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

}  // namespace kq::mobility_rows

#endif
