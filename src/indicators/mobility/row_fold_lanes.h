// The row fold and the rows' estimate on any lane set of lanes.h, for the
// units that build them (row_fold.cpp, and row_fold_avx2.cpp with -mavx2).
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
                const V high = L::all(fold.highs[k]);
                const V low = L::all(fold.lows[k]);
                const V range = L::all(fold.highs[k] - fold.lows[k]);
                sum_a = L::add(sum_a, share_of<L>(boundary_a, high, low, range));
            }
        }
        else {
            for (int k = 0; k < fold.bars; ++k) {
                const V high = L::all(fold.highs[k]);
                const V low = L::all(fold.lows[k]);
                const V range = L::all(fold.highs[k] - fold.lows[k]);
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

// max(a, 0.0), NaN giving 0.0: one instruction where the lanes have one.
template <class L> typename L::V positive_part(typename L::V a) { return L::above_zero_or_zero(a); }
#if defined(__AVX2__)
template <> inline __m256d positive_part<Avx2Lanes>(__m256d a) { return _mm256_max_pd(a, _mm256_setzero_pd()); }
#endif

// The estimated share in whole units: one multiplication for the division
// (a point mass multiplies by +inf, and its boundary-at-the-point case, 0 x
// inf, is decided by the test b >= h alone), then rounded to a whole unit by
// adding and taking off 2^52. The range has 0.0 added before the division,
// so that a point mass whose high is -0.0 and low +0.0 gives +inf too.
template <class L>
typename L::V estimated_share(typename L::V boundary, typename L::V high, typename L::V low, typename L::V per_unit)
{
    const typename L::V magic = L::all(0x1p52);
    const typename L::V ramp = positive_part<L>(L::mul(L::sub(boundary, low), per_unit));
    const typename L::V share = L::select(L::at_or_above(boundary, high), L::all(whole_share), ramp);
    return L::sub(L::add(share, magic), magic);
}

// Up to seven registers of sums at a time, the boundaries read from memory:
// with the temporaries of a share that fills the sixteen registers of x86-64.
// The last register of all may reach back over rows done already (the
// rows are fewer than a whole number of registers); its first `overlap`
// lanes are then multiplied by 0.0 before they are added.
inline constexpr int estimate_block = 6;
alignas(64) inline constexpr double lane_keep[16] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                                     1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

template <class L, int Vectors>
void estimate_block_of(const RowEstimate& step, const double* per_unit, double sign, int first, int overlap,
                       double* estimate)
{
    using V = typename L::V;
    constexpr std::size_t registers = Vectors;
    int offset[registers];
    V sum[registers];
    KQ_INDS_EACH_REGISTER
    for (int r = 0; r < Vectors; ++r) {
        offset[r] = first + r * L::width;
        sum[r] = L::all(0.0);
    }
    offset[registers - 1] -= overlap;
    for (int k = 0; k < step.bars; ++k) {
        const V high = L::all(step.highs[k]);
        const V low = L::all(step.lows[k]);
        const V bar_per_unit = L::all(per_unit[k]);
        KQ_INDS_EACH_REGISTER
        for (int r = 0; r < Vectors; ++r)
            sum[r] = L::add(sum[r], estimated_share<L>(L::load(step.boundaries + offset[r]), high, low, bar_per_unit));
    }
    sum[registers - 1] = L::mul(sum[registers - 1], L::load(lane_keep + 8 - overlap));
    const V signed_one = L::all(sign);
    KQ_INDS_EACH_REGISTER
    for (int r = 0; r < Vectors; ++r) {
        double* const to = estimate + offset[r];
        L::store(to, L::add(L::load(to), L::mul(sum[r], signed_one)));
    }
}

// Rows 2 ... count (offsets 1 ... count - 1, at least one register of
// them) in blocks of registers of about equal size. Each bar's
// whole_share / (h - l) is worked out once, in `scratch`.
template <class L> void estimate_rows_on(const RowEstimate& step, double sign, double* estimate)
{
    using Block = void (*)(const RowEstimate&, const double*, double, int, int, double*);
    static constexpr Block blocks[estimate_block] = {
        estimate_block_of<L, 1>, estimate_block_of<L, 2>, estimate_block_of<L, 3>,
        estimate_block_of<L, 4>, estimate_block_of<L, 5>, estimate_block_of<L, 6>,
    };
    double* const per_unit = step.scratch;
    int k = 0;
    for (; k + L::width <= step.bars; k += L::width)
        L::store(per_unit + k, L::div(L::all(whole_share),
                                      L::add(L::sub(L::load(step.highs + k), L::load(step.lows + k)), L::all(0.0))));
    for (; k < step.bars; ++k) per_unit[k] = whole_share / ((step.highs[k] - step.lows[k]) + 0.0);

    const int rows = step.count - 1;
    const int vectors = (rows + L::width - 1) / L::width;
    const int overlap = vectors * L::width - rows;
    const int block_count = (vectors + estimate_block - 1) / estimate_block;
    int first = 1;
    int done = 0;
    for (int b = 0; b < block_count; ++b) {
        const int size = (vectors - done + (block_count - b) - 1) / (block_count - b);
        blocks[size - 1](step, per_unit, sign, first, b + 1 == block_count ? overlap : 0, estimate);
        first += size * L::width;
        done += size;
    }
}

// The bar before's estimate carried to this bar: the entering bar's
// shares added and the leaving bar's taken off, in one pass over the rows.
template <class L>
void replace_bar_on(const double* boundaries, int count, double entering_high, double entering_low, double leaving_high,
                    double leaving_low, double* estimate)
{
    using V = typename L::V;
    const V in_high = L::all(entering_high);
    const V in_low = L::all(entering_low);
    const V in_per_unit = L::all(whole_share / ((entering_high - entering_low) + 0.0));
    const V out_high = L::all(leaving_high);
    const V out_low = L::all(leaving_low);
    const V out_per_unit = L::all(whole_share / ((leaving_high - leaving_low) + 0.0));
    auto replace = [&](int offset, V keep) {
        const V boundary = L::load(boundaries + offset);
        const V change = L::sub(estimated_share<L>(boundary, in_high, in_low, in_per_unit),
                                estimated_share<L>(boundary, out_high, out_low, out_per_unit));
        L::store(estimate + offset, L::add(L::load(estimate + offset), L::mul(change, keep)));
    };
    const int rows = count - 1;
    const int vectors = (rows + L::width - 1) / L::width;
    const int overlap = vectors * L::width - rows;
    for (int v = 0; v + 1 < vectors; ++v) replace(1 + v * L::width, L::all(1.0));
    replace(count - L::width, L::load(lane_keep + 8 - overlap));
}

// Each bin's estimate and the largest. Whole numbers: the differences are
// exact, and the largest is the largest in any order.
template <class L> double largest_bin_on(const double* estimate, int bins, double* bin_estimate)
{
    using V = typename L::V;
    constexpr int width = L::width;
    constexpr std::size_t lanes = 2 * width;
    V best_a = L::all(0.0);
    V best_b = L::all(0.0);
    int j = 1;
    for (; j + 2 * width - 1 <= bins; j += 2 * width) {
        const V a = L::sub(L::load(estimate + j), L::load(estimate + j - 1));
        const V b = L::sub(L::load(estimate + j + width), L::load(estimate + j + width - 1));
        L::store(bin_estimate + j, a);
        L::store(bin_estimate + j + width, b);
        best_a = L::higher(best_a, a);
        best_b = L::higher(best_b, b);
    }
    double best_lanes[lanes];
    L::store(best_lanes, best_a);
    L::store(best_lanes + width, best_b);
    double best = 0.0;
    for (const double lane : best_lanes) best = std::max(best, lane);
    for (; j <= bins; ++j) {
        bin_estimate[j] = estimate[j] - estimate[j - 1];
        best = std::max(best, bin_estimate[j]);
    }
    return best;
}

// Each bin's estimate, then the bins within `margin` of the largest, in
// index order; -1 if they are more than `most`.
template <class L>
int scan_bins_on(const double* estimate, int bins, double margin, int most, double* bin_estimate, int* candidates)
{
    const double floor = largest_bin_on<L>(estimate, bins, bin_estimate) - margin;
    const typename L::V floor_lanes = L::all(floor);
    int count = 0;
    int j = 1;
    for (; j + L::width - 1 <= bins; j += L::width) {
        if (!L::any(L::at_or_above(L::load(bin_estimate + j), floor_lanes))) continue;
        for (int lane = 0; lane < L::width; ++lane) {
            if (bin_estimate[j + lane] >= floor) {
                if (count == most) return -1;
                candidates[count++] = j + lane;
            }
        }
    }
    for (; j <= bins; ++j) {
        if (bin_estimate[j] >= floor) {
            if (count == most) return -1;
            candidates[count++] = j;
        }
    }
    return count;
}

}  // namespace
}  // namespace kq::mobility_rows

#endif
