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

// The four lanes of a pair fold, first, first + 1, second, second + 1, in
// as many registers as they take; loaded and stored as two pairs of
// neighbouring doubles.
template <class L> struct Quad {
    static constexpr int registers = 4 / L::width;
    typename L::V v[static_cast<std::size_t>(registers)];
};

template <class L> Quad<L> quad_load(const double* first, const double* second)
{
    static_assert(L::width <= 2, "wider lane sets have their own");
    Quad<L> quad;
    if constexpr (L::width == 1) {
        quad.v[0] = first[0];
        quad.v[1] = first[1];
        quad.v[2] = second[0];
        quad.v[3] = second[1];
    }
    else {
        quad.v[0] = L::load(first);
        quad.v[1] = L::load(second);
    }
    return quad;
}

template <class L> void quad_store(double* first, double* second, const Quad<L>& quad)
{
    static_assert(L::width <= 2, "wider lane sets have their own");
    if constexpr (L::width == 1) {
        first[0] = quad.v[0];
        first[1] = quad.v[1];
        second[0] = quad.v[2];
        second[1] = quad.v[3];
    }
    else {
        L::store(first, quad.v[0]);
        L::store(second, quad.v[1]);
    }
}

#if defined(__AVX2__)
template <> inline Quad<Avx2Lanes> quad_load<Avx2Lanes>(const double* first, const double* second)
{
    return {{_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(second), 1)}};
}

template <> inline void quad_store<Avx2Lanes>(double* first, double* second, const Quad<Avx2Lanes>& quad)
{
    _mm_storeu_pd(first, _mm256_castpd256_pd128(quad.v[0]));
    _mm_storeu_pd(second, _mm256_extractf128_pd(quad.v[0], 1));
}
#endif

// The newest bars' shares worked out (and stored over the slots of the bars
// that left), the older ones read back; each lane adds its row's shares
// newest bar first, from +0.0, as the plain form does.
template <class L> void fold_pairs_on(const PairFold& fold, double* cpdf)
{
    using V = typename L::V;
    constexpr int registers = Quad<L>::registers;
    const int first = fold.first - 1;
    const int second = fold.second - 1;
    const Quad<L> boundary = quad_load<L>(fold.boundaries + first, fold.boundaries + second);
    Quad<L> sum;
    for (int r = 0; r < registers; ++r) sum.v[r] = L::all(0.0);
    const std::ptrdiff_t stride = fold.stride;
    double* const oldest_slot = fold.shares + (fold.bars - 1) * stride;
    double* column = fold.shares + (fold.bar % fold.bars) * stride;
    const double* const high = fold.highs + fold.bar;
    const double* const low = fold.lows + fold.bar;
    int k = 0;
    for (; k < fold.fresh; ++k) {
        const V high_k = L::all(high[-k]);
        const V low_k = L::all(low[-k]);
        const V range = L::all(high[-k] - low[-k]);
        Quad<L> share;
        for (int r = 0; r < registers; ++r) {
            share.v[r] = share_of<L>(boundary.v[r], high_k, low_k, range);
            sum.v[r] = L::add(sum.v[r], share.v[r]);
        }
        quad_store<L>(column + first, column + second, share);
        column = column == fold.shares ? oldest_slot : column - stride;
    }
    for (; k < fold.bars; ++k) {
        const Quad<L> share = quad_load<L>(column + first, column + second);
        for (int r = 0; r < registers; ++r) sum.v[r] = L::add(sum.v[r], share.v[r]);
        column = column == fold.shares ? oldest_slot : column - stride;
    }
    const V bar_count = L::all(static_cast<double>(fold.bars));
    for (int r = 0; r < registers; ++r) L::store(cpdf + r * L::width, L::div(sum.v[r], bar_count));
}

}  // namespace
}  // namespace kq::mobility_rows

#endif
