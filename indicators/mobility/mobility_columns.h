// The Mobility Oscillator's fast kernels on any lane set of lanes.h, for the
// units that build them (mobility_fast.cpp, and mobility_avx2.cpp with
// -mavx2). Internal linkage throughout, as in lanes.h.
//
// Lanes run across boundaries. A bar's column, T(j, k) for every j, follows
// the plain form's rules lane by lane; lane j of a sum adds its own T(j, 1),
// ..., T(j, bars) in that order from +0.0, exactly as the plain form sums a
// row of the T Matrix, and divides by the bar count.
#ifndef KQ_INDS_INDICATORS_MOBILITY_COLUMNS_H
#define KQ_INDS_INDICATORS_MOBILITY_COLUMNS_H

#include <cmath>
#include <cstddef>

#include "lanes.h"
#include "mobility_fast.h"

namespace kq::mobility_fast {
namespace {

// Rows first ... end - 1 (at least a register's width of them) go in
// registers from `first` on; the last register steps back to end - width,
// so some rows are done twice, to the same values, and nothing is touched
// past `end`.
template <class L> int vectors_over(int first, int end) { return (end - first + L::width - 1) / L::width; }
template <class L> int vector_offset(int first, int end, int v)
{
    const int offset = first + v * L::width;
    return offset + L::width <= end ? offset : end - L::width;
}

// Whether high >= low for each of `bars` bars: false on any NaN.
template <class L> bool highs_at_or_above_lows(const double* highs, const double* lows, int bars)
{
    typename L::M broken = L::none();
    int k = 0;
    for (; k + L::width <= bars; k += L::width)
        broken = L::either(broken, L::not_at_or_above(L::load(highs + k), L::load(lows + k)));
    bool holds = !L::any(broken);
    for (; k < bars; ++k) holds &= highs[k] >= lows[k];
    return holds;
}

// One bar's column, for any boundaries (NaN and disorder included). A point
// mass counts 1.0 unless the boundary is below it, and on B(1) (or a NaN
// B(1)) 0.0: there only a boundary above it counts. A bar with a range
// divides only the registers that hold a boundary inside it.
template <class L> void fill_column(const double* boundaries, int count, double high_k, double low_k, double* column)
{
    using V = typename L::V;
    using M = typename L::M;
    const int vectors = vectors_over<L>(0, count);
    const V high = L::all(high_k);
    if (high_k == low_k) {
        for (int v = 0; v < vectors; ++v) {
            const int offset = vector_offset<L>(0, count, v);
            const V boundary = L::load(boundaries + offset);
            M at_or_below = L::not_below(boundary, high);
            if (offset == 0) at_or_below = L::first_lane_from(at_or_below, L::above(boundary, high));
            L::store(column + offset, L::ones_where(at_or_below));
        }
        return;
    }
    const V low = L::all(low_k);
    const V range = L::all(high_k - low_k);
    for (int v = 0; v < vectors; ++v) {
        const int offset = vector_offset<L>(0, count, v);
        const V boundary = L::load(boundaries + offset);
        const M top = L::at_or_above(boundary, high);
        const M inside = L::and_not(L::above(boundary, low), top);
        V share = L::ones_where(top);
        if (L::any(inside)) share = L::select(inside, L::div(L::sub(boundary, low), range), share);
        L::store(column + offset, share);
    }
}

// Rows first ... end - 1 of every column, summed newest bar first: the slots
// from the newest down to 0, then from the last down past the newest.
inline constexpr int sum_vectors = 8;

template <class L, int Vectors> void sum_rows(const BarStep& step, int first, int end, int first_vector, double* cpdf)
{
    using V = typename L::V;
    constexpr std::size_t registers = Vectors;
    int offset[registers];
    V sum[registers];
    for (int r = 0; r < Vectors; ++r) {
        offset[r] = vector_offset<L>(first, end, first_vector + r);
        sum[r] = L::all(0.0);
    }
    const auto add_column = [&](int slot) {
        const double* const column = step.columns + static_cast<std::ptrdiff_t>(slot) * step.count;
        for (int r = 0; r < Vectors; ++r) sum[r] = L::add(sum[r], L::load(column + offset[r]));
    };
    for (int slot = step.newest_slot; slot >= 0; --slot) add_column(slot);
    for (int slot = step.bars - 1; slot > step.newest_slot; --slot) add_column(slot);
    const V bar_count = L::all(static_cast<double>(step.bars));
    for (int r = 0; r < Vectors; ++r) L::store(cpdf + offset[r], L::div(sum[r], bar_count));
}

template <class L> void sum_all_rows(const BarStep& step, int first, int end, double* cpdf)
{
    using SumRows = void (*)(const BarStep&, int, int, int, double*);
    constexpr SumRows partial_blocks[sum_vectors] = {
        sum_rows<L, 1>, sum_rows<L, 2>, sum_rows<L, 3>, sum_rows<L, 4>,
        sum_rows<L, 5>, sum_rows<L, 6>, sum_rows<L, 7>, sum_rows<L, 8>,
    };
    const int vectors = vectors_over<L>(first, end);
    int v = 0;
    for (; v + sum_vectors <= vectors; v += sum_vectors) sum_rows<L, sum_vectors>(step, first, end, v, cpdf);
    if (v < vectors) partial_blocks[vectors - v - 1](step, first, end, v, cpdf);
}

// Whether values[i] >= values[i - 1] for every i < count, and low >= first
// for every low: false on any NaN.
template <class L> bool in_order(const double* values, int count)
{
    typename L::M broken = L::none();
    int i = 1;
    for (; i + L::width <= count; i += L::width)
        broken = L::either(broken, L::not_at_or_above(L::load(values + i), L::load(values + i - 1)));
    bool holds = !L::any(broken);
    for (; i < count; ++i) holds &= values[i] >= values[i - 1];
    return holds;
}

template <class L> bool all_at_or_above(const double* values, int count, double floor)
{
    typename L::M broken = L::none();
    int i = 0;
    for (; i + L::width <= count; i += L::width)
        broken = L::either(broken, L::not_at_or_above(L::load(values + i), L::all(floor)));
    bool holds = !L::any(broken);
    for (; i < count; ++i) holds &= values[i] >= floor;
    return holds;
}

// The usual case: finite boundaries in non-decreasing order and no low below
// B(1). Then T(1, k) is 0.0, a point mass elsewhere counts 1.0 exactly where
// its boundary is at or above it, and the boundaries inside a bar's range
// are one run of lanes. Every column is first set to 1.0 at or above its
// high and 0.0 below; then `span` registers, placed by interpolation where
// the bar's low lies and the same number for every bar (no branch on the
// prices), get the quotients. A placement that misses the run (checked on
// the boundaries around it) falls back to fill_column.
template <class L> void fill_columns_in_order(const BarStep& step, int first_bar, int end_bar)
{
    using V = typename L::V;
    using M = typename L::M;
    const double* const boundaries = step.boundaries;
    const int count = step.count;
    const int vectors = vectors_over<L>(0, count);
    const double first_boundary = boundaries[0];
    const double scale = static_cast<double>(count - 1) / (boundaries[count - 1] - first_boundary);
    const double lanes_per_price = std::isfinite(scale) ? scale : 0.0;
    // The lane of a price, give or take rounding; a sixteenth of a lane
    // allows for it. Kept within the lanes (a huge quotient, too).
    const auto lane_near = [&](double price, double ahead) {
        const double lane = (price - first_boundary) * lanes_per_price + ahead;
        return lane < 0.0 ? 0 : lane < static_cast<double>(count) ? static_cast<int>(lane) : count;
    };
    constexpr double first_margin = 1.0 - 1.0 / 16;
    constexpr double last_margin = 1.0 + 1.0 / 16;
    int span_lanes = 1;
    for (int k = first_bar; k < end_bar; ++k) {
        const int need = lane_near(step.highs[k], last_margin) - lane_near(step.lows[k], first_margin);
        span_lanes = need > span_lanes ? need : span_lanes;
    }
    const int span = (span_lanes + L::width - 1) / L::width;
    const bool divide_all = span * L::width > count;

    for (int k = first_bar; k < end_bar; ++k) {
        const int slot = step.newest_slot - k < 0 ? step.newest_slot - k + step.bars : step.newest_slot - k;
        double* const column = step.columns + static_cast<std::ptrdiff_t>(slot) * count;
        const double high_k = step.highs[k];
        const double low_k = step.lows[k];
        const V high = L::all(high_k);
        const V low = L::all(low_k);
        const V range = L::all(high_k - low_k);
        const auto divided = [&](int offset) {
            const V boundary = L::load(boundaries + offset);
            const M top = L::at_or_above(boundary, high);
            const M inside = L::and_not(L::above(boundary, low), top);
            L::store(column + offset, L::select(inside, L::div(L::sub(boundary, low), range), L::ones_where(top)));
        };
        if (divide_all) {
            for (int v = 0; v < vectors; ++v) divided(vector_offset<L>(0, count, v));
        }
        else {
            for (int v = 0; v < vectors; ++v) {
                const int offset = vector_offset<L>(0, count, v);
                L::store(column + offset, L::ones_where(L::at_or_above(L::load(boundaries + offset), high)));
            }
            const int near = lane_near(low_k, first_margin);
            const int start = near < count - span * L::width ? near : count - span * L::width;
            const int end = start + span * L::width;
            for (int v = 0; v < span; ++v) divided(start + v * L::width);
            // The run inside (low, high) starts above the lane before the
            // first divided one and ends below the lane after the last.
            const bool held =
                (start == 0 || boundaries[start - 1] <= low_k) && (end == count || boundaries[end] >= high_k);
            if (!held) fill_column<L>(boundaries, count, high_k, low_k, column);
        }
        column[0] = 0.0;
    }
}

// Columns of window bars first_bar ... end_bar - 1.
template <class L> void fill_columns(const BarStep& step, int first_bar, int end_bar)
{
    const int count = step.count;
    const bool usual = std::isfinite(step.boundaries[0]) && std::isfinite(step.boundaries[count - 1]) &&
                       in_order<L>(step.boundaries, count) &&
                       all_at_or_above<L>(step.lows + first_bar, end_bar - first_bar, step.boundaries[0]);
    if (usual) return fill_columns_in_order<L>(step, first_bar, end_bar);
    for (int k = first_bar; k < end_bar; ++k) {
        const int slot = step.newest_slot - k < 0 ? step.newest_slot - k + step.bars : step.newest_slot - k;
        fill_column<L>(step.boundaries, count, step.highs[k], step.lows[k],
                       step.columns + static_cast<std::ptrdiff_t>(slot) * count);
    }
}

template <class L> bool bar_cpdf(const BarStep& step, double* cpdf)
{
    // Narrower than a register: one lane at a time.
    if (step.count < L::width) return bar_cpdf<ScalarLanes>(step, cpdf);

    // The shares have no effect outside CPDF, so the window check may run
    // first: any failing bar gives the same message.
    if (step.refill) {
        if (!highs_at_or_above_lows<L>(step.highs, step.lows, step.bars)) return false;
        fill_columns<L>(step, 0, step.bars);
    }
    else {
        // The older bars passed this check at the bar before.
        if (!(step.highs[0] >= step.lows[0])) return false;
        fill_columns<L>(step, 0, 1);
    }

    // A row known whole sums exactly (+0.0, or the bar count, a whole
    // number), so its additions may go.
    const int first = step.first_row_zero ? 1 : 0;
    const int end = step.last_row_whole ? step.count - 1 : step.count;
    if (end - first < L::width) {
        sum_all_rows<L>(step, 0, step.count, cpdf);
        return true;
    }
    sum_all_rows<L>(step, first, end, cpdf);
    if (step.first_row_zero) cpdf[0] = 0.0;
    if (step.last_row_whole) cpdf[step.count - 1] = 1.0;
    return true;
}

}  // namespace
}  // namespace kq::mobility_fast

#endif
