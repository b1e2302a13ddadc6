// Built with -mavx512f -mavx512dq and called only when the processor has
// AVX-512 F and DQ: everything it compiles has internal linkage but this
// entry point.
#include <algorithm>

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

namespace {

// The first half's lanes all `newer`, the second half's all `older`. The
// masked forms with every lane, as GCC 12 warns of the unmasked forms'
// undefined pass-through operand.
__m512d halves(double newer, double older)
{
    return _mm512_mask_insertf64x4(_mm512_set1_pd(newer), 0xFF, _mm512_set1_pd(newer), _mm256_set1_pd(older), 1);
}

}  // namespace

// Up to four rows, two window bars a register: the shares of bars k and
// k + 1 take one division, and each row's sum adds bar k's, then bar
// k + 1's, as the plain form does. The share is share_of's, lane by lane.
// More rows (or none) go to the AVX2 form.
void fold_rows_avx512(const RowFold& fold, double* cpdf)
{
    using L = Avx2Lanes;
    if (fold.count > L::width || fold.count < 1) return fold_rows_on<L>(fold, cpdf);
    double boundary_lanes[L::width];
    for (int lane = 0; lane < L::width; ++lane)
        boundary_lanes[lane] = fold.boundaries[fold.rows[std::min(lane, fold.count - 1)] - 1];
    const __m256d boundary = L::load(boundary_lanes);
    const __m512d boundary_pair = _mm512_maskz_broadcast_f64x4(0xFF, boundary);
    const __m512d one = _mm512_set1_pd(1.0);
    __m256d sum = L::all(0.0);
    int k = 0;
    for (; k + 1 < fold.bars; k += 2) {
        const __m512d high = halves(fold.highs[-k], fold.highs[-k - 1]);
        const __m512d low = halves(fold.lows[-k], fold.lows[-k - 1]);
        const __m512d range = halves(fold.highs[-k] - fold.lows[-k], fold.highs[-k - 1] - fold.lows[-k - 1]);
        const __mmask8 top = _mm512_cmp_pd_mask(boundary_pair, high, _CMP_GE_OQ);
        const __mmask8 inside = static_cast<__mmask8>(_mm512_cmp_pd_mask(boundary_pair, low, _CMP_GT_OQ) & ~top);
        const __m512d quotient = _mm512_div_pd(_mm512_sub_pd(boundary_pair, low), range);
        const __m512d share = _mm512_mask_blend_pd(inside, _mm512_maskz_mov_pd(top, one), quotient);
        sum = L::add(sum, _mm512_maskz_extractf64x4_pd(0xF, share, 0));
        sum = L::add(sum, _mm512_maskz_extractf64x4_pd(0xF, share, 1));
    }
    if (k < fold.bars) {
        sum = L::add(sum, share_of<L>(boundary, L::all(fold.highs[-k]), L::all(fold.lows[-k]),
                                      L::all(fold.highs[-k] - fold.lows[-k])));
    }
    double cpdf_lanes[L::width];
    L::store(cpdf_lanes, L::div(sum, L::all(static_cast<double>(fold.bars))));
    for (int lane = 0; lane < fold.count; ++lane) cpdf[lane] = cpdf_lanes[lane];
}

}  // namespace kq::mobility_rows
