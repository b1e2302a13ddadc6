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

// The usual bar's four rows, (a, a + 1) and (b, b + 1), of one bar or of
// two bars in a row at once: two folds side by side, so that each one's
// chain of additions runs beside the other's. pairs[2i] and pairs[2i + 1]
// point at bar i's (B(a), B(a + 1)) and (B(b), B(b + 1)); bar 0 is the
// older of two. The same conditions on the values as for RowFold.
struct FourRows {
    const double* pairs[4];
    const double* highs;  // the newest bar's high in the series; window bar k of it at highs[-k]
    const double* lows;
    int bars;
};

// cpdf[4i ... 4i + 3] = CPDF(a), CPDF(a + 1), CPDF(b), CPDF(b + 1) of bar
// i, each as FoldRows folds it.
using FoldFour = void (*)(const FourRows& fold, double* cpdf);

struct FourRowForms {
    FoldFour one;  // one bar
    FoldFour two;  // two bars in a row
};

FourRowForms four_rows_for(Kernel kernel);

#if defined(KQ_INDS_AVX2_KERNELS)
// In row_fold_avx2.cpp; only on a processor with AVX2.
void fold_rows_avx2(const RowFold& fold, double* cpdf);
FourRowForms four_rows_avx2();
#endif
#if defined(KQ_INDS_AVX512_KERNELS)
// In row_fold_avx512.cpp; only on a processor with AVX-512 F and DQ.
void fold_rows_avx512(const RowFold& fold, double* cpdf);
void fold_four_avx512(const FourRows& fold, double* cpdf);
void fold_four_twice_avx512(const FourRows& fold, double* cpdf);
#endif

}  // namespace kq::mobility_rows

#endif
