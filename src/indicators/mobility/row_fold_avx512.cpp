// Built with -mavx512f -mavx512dq and called only when the processor has
// AVX-512 F and DQ: everything it compiles has internal linkage but its
// three entry points.
#include <algorithm>

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

namespace {

// Lanes 0 ... 3 all values[1], lanes 4 ... 7 all values[0]: of two bars
// side by side in the series, the newer one first.
__m512d newer_then_older(const double* values)
{
    const __m512i spread = _mm512_set_epi64(0, 0, 0, 0, 1, 1, 1, 1);
    return _mm512_maskz_permutexvar_pd(0xFF, spread, _mm512_maskz_broadcast_f64x2(0xFF, _mm_loadu_pd(values)));
}

// Lanes 0 ... 3 all values[0], lanes 4 ... 7 all values[1].
__m512d older_then_newer(const double* values)
{
    return _mm512_mask_blend_pd(0xF0, _mm512_set1_pd(values[0]), _mm512_set1_pd(values[1]));
}

__m512d share_at(__m512d boundary, __m512d high, __m512d low)
{
    const __mmask8 top = _mm512_cmp_pd_mask(boundary, high, _CMP_GE_OQ);
    const __mmask8 inside = static_cast<__mmask8>(_mm512_cmp_pd_mask(boundary, low, _CMP_GT_OQ) & ~top);
    const __m512d quotient = _mm512_div_pd(_mm512_sub_pd(boundary, low), _mm512_sub_pd(high, low));
    return _mm512_mask_blend_pd(inside, _mm512_maskz_mov_pd(top, _mm512_set1_pd(1.0)), quotient);
}

__m256d pairs_of(const double* first, const double* second)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(second), 1);
}

// CPDF at four rows of one bar, their boundaries in `boundary`: two window
// bars a register, so that the shares of bars k and k + 1 take one division,
// and each row's sum adds bar k's, then bar k + 1's, as the plain form does.
// The share is share_of's, lane by lane.
__m256d four_rows_of(__m256d boundary, const double* highs, const double* lows, int bars)
{
    using L = Avx2Lanes;
    const __m512d boundary_pair = _mm512_maskz_broadcast_f64x4(0xFF, boundary);
    __m256d sum = L::all(0.0);
    int k = 0;
    for (; k + 1 < bars; k += 2) {
        const __m512d share = share_at(boundary_pair, newer_then_older(highs - k - 1), newer_then_older(lows - k - 1));
        sum = L::add(sum, _mm512_maskz_extractf64x4_pd(0xF, share, 0));
        sum = L::add(sum, _mm512_maskz_extractf64x4_pd(0xF, share, 1));
    }
    if (k < bars)
        sum = L::add(sum, share_of<L>(boundary, L::all(highs[-k]), L::all(lows[-k]), L::all(highs[-k] - lows[-k])));
    return L::div(sum, L::all(static_cast<double>(bars)));
}

}  // namespace

// Up to four rows by four_rows_of; more rows (or none) go to the AVX2 form.
void fold_rows_avx512(const RowFold& fold, double* cpdf)
{
    using L = Avx2Lanes;
    if (fold.count > L::width || fold.count < 1) return fold_rows_on<L>(fold, cpdf);
    double boundary_lanes[L::width];
    for (int lane = 0; lane < L::width; ++lane)
        boundary_lanes[lane] = fold.boundaries[fold.rows[std::min(lane, fold.count - 1)] - 1];
    double cpdf_lanes[L::width];
    L::store(cpdf_lanes, four_rows_of(L::load(boundary_lanes), fold.highs, fold.lows, fold.bars));
    for (int lane = 0; lane < fold.count; ++lane) cpdf[lane] = cpdf_lanes[lane];
}

void fold_four_avx512(const FourRows& fold, double* cpdf)
{
    Avx2Lanes::store(cpdf, four_rows_of(pairs_of(fold.pairs[0], fold.pairs[1]), fold.highs, fold.lows, fold.bars));
}

// Two bars in a row, the older in lanes 0 ... 3: one register holds both
// bars' shares of a window position, and each lane adds its own row's.
void fold_four_twice_avx512(const FourRows& fold, double* cpdf)
{
    using L = Avx512Lanes;
    const __m512d older = _mm512_maskz_broadcast_f64x4(0xFF, pairs_of(fold.pairs[0], fold.pairs[1]));
    const __m512d boundary = _mm512_mask_insertf64x4(older, 0xFF, older, pairs_of(fold.pairs[2], fold.pairs[3]), 1);
    __m512d sum = L::all(0.0);
    for (int k = 0; k < fold.bars; ++k) {
        sum =
            L::add(sum, share_at(boundary, older_then_newer(fold.highs - k - 1), older_then_newer(fold.lows - k - 1)));
    }
    L::store(cpdf, L::div(sum, L::all(static_cast<double>(fold.bars))));
}

}  // namespace kq::mobility_rows
