// The row fold on any lane set of lanes.h, for the units that build it
// (row_fold.cpp, and row_fold_avx2.cpp with -mavx2).
// Lanes run across rows: lane r adds its own row's shares bar by bar, in
// the fold as the plain form adds them.
// Internal linkage throughout, as in lanes.h.
#ifndef KQ_INDS_INDICATORS_MOBILITY_ROW_FOLD_LANES_H
#define KQ_INDS_INDICATORS_MOBILITY_ROW_FOLD_LANES_H

#include <algorithm>
#include <cstddef>

#include "indicators/mobility/row_fold.h"
#include "simd/lanes.h"

namespace kq::mobility_rows {
namespace {

// The plain form's share for a row past the first, with finite values and
// high >= low: a point mass counts 1.0 from its own boundary on, so the
// test b >= h decides it, and its division by zero is never selected.
template <class L>
typename L::V share_of(typename L::V boundary, typename L::V high, typename L::V low, typename L::V range)
{
    const typename L::M top = L::at_or_above(boundary, high);
    const typename L::M inside = L::and_not(L::above(boundary, low), top);
    return L::select(inside, L::div(L::sub(boundary, low), range), L::ones_where(top));
}

// Two registers of rows at a time, so two divisions and two chains of
// additions overlap; lanes past the count repeat the last row. Every share
// is divided: choosing the bars that need it costs more than it saves.
template <class L> void fold_rows_on(const RowFold& fold, double* cpdf)
{
    using V = typename L::V;
    constexpr int width = L::width;
    constexpr std::size_t lanes = 2 * width;
    const V bar_count = L::all(static_cast<double>(fold.bars));
    for (int first = 0; first < fold.count; first += 2 * width) {
        double boundary_lanes[lanes];
        for (int lane = 0; lane < 2 * width; ++lane)
            boundary_lanes[lane] = fold.boundaries[fold.rows[std::min(first + lane, fold.count - 1)] - 1];
        const V boundary_a = L::load(boundary_lanes);
        const V boundary_b = L::load(boundary_lanes + width);
        V sum_a = L::all(0.0);
        V sum_b = L::all(0.0);
        if (first + width >= fold.count) {
            for (int k = 0; k < fold.bars; ++k) {
                const V high = L::all(fold.highs[-k]);
                const V low = L::all(fold.lows[-k]);
                const V range = L::all(fold.highs[-k] - fold.lows[-k]);
                sum_a = L::add(sum_a, share_of<L>(boundary_a, high, low, range));
            }
        }
        else {
            for (int k = 0; k < fold.bars; ++k) {
                const V high = L::all(fold.highs[-k]);
                const V low = L::all(fold.lows[-k]);
                const V range = L::all(fold.highs[-k] - fold.lows[-k]);
                sum_a = L::add(sum_a, share_of<L>(boundary_a, high, low, range));
                sum_b = L::add(sum_b, share_of<L>(boundary_b, high, low, range));
            }
        }
        double cpdf_lanes[lanes];
        L::store(cpdf_lanes, L::div(sum_a, bar_count));
        L::store(cpdf_lanes + width, L::div(sum_b, bar_count));
        for (int lane = 0; lane < 2 * width && first + lane < fold.count; ++lane) cpdf[first + lane] = cpdf_lanes[lane];
    }
}

// A bar's four boundaries, two pairs of neighbours, in as many registers as
// they take.
template <class L> void load_pairs(const double* first, const double* second, typename L::V* lanes)
{
    static_assert(L::width <= 2, "wider lane sets have their own");
    if constexpr (L::width == 1) {
        lanes[0] = first[0];
        lanes[1] = first[1];
        lanes[2] = second[0];
        lanes[3] = second[1];
    }
    else {
        lanes[0] = L::load(first);
        lanes[1] = L::load(second);
    }
}

#if defined(__AVX2__)
template <> inline void load_pairs<Avx2Lanes>(const double* first, const double* second, __m256d* lanes)
{
    lanes[0] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(second), 1);
}
#endif

// `Bars` bars' four rows, the newest bar last, each lane's chain of
// additions its own.
template <class L, int Bars> void fold_four_on(const FourRows& fold, double* cpdf)
{
    using V = typename L::V;
    constexpr int per_bar = 4 / L::width;
    constexpr std::size_t registers = per_bar * Bars;
    V boundary[registers];
    V sum[registers];
    for (int b = 0; b < Bars; ++b) load_pairs<L>(fold.pairs[2 * b], fold.pairs[2 * b + 1], boundary + b * per_bar);
    KQ_INDS_EACH_REGISTER
    for (std::size_t r = 0; r < registers; ++r) sum[r] = L::all(0.0);
    for (int k = 0; k < fold.bars; ++k) {
        for (int b = 0; b < Bars; ++b) {
            const int at = b + 1 - Bars - k;  // bar b's window bar k
            const V high = L::all(fold.highs[at]);
            const V low = L::all(fold.lows[at]);
            const V range = L::all(fold.highs[at] - fold.lows[at]);
            for (int r = b * per_bar; r < (b + 1) * per_bar; ++r)
                sum[r] = L::add(sum[r], share_of<L>(boundary[r], high, low, range));
        }
    }
    const V bar_count = L::all(static_cast<double>(fold.bars));
    for (std::size_t r = 0; r < registers; ++r) L::store(cpdf + r * L::width, L::div(sum[r], bar_count));
}

}  // namespace
}  // namespace kq::mobility_rows

#endif
