// The Mobility Oscillator's fast kernels on any lane set of lanes.h, for the
// units that build them (mobility_fast.cpp, and mobility_avx2.cpp with
// -mavx2). Internal linkage throughout, as in lanes.h.
//
// Lanes run across boundaries. A bar's column, T(j, k) for every j, follows
// the plain form's rules lane by lane; lane j of a sum adds its own T(j, 1),
// ..., T(j, bars) in that order from +0.0, exactly as the plain form sums a
// row of the T Matrix, and divides by the bar count.
#ifndef KQ_INDS_INDICATORS_MOBILITY_MOBILITY_COLUMNS_H
#define KQ_INDS_INDICATORS_MOBILITY_MOBILITY_COLUMNS_H

#include <cmath>
#include <cstddef>

#include "indicators/mobility/mobility_fast.h"
#include "simd/lanes.h"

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

// The rows a step computes and sums: first ... end - 1, at least a
// register's width of them, in registers at vector_offset. Columns are
// written and read on this one grid, so that a sum loads just what one store
// wrote (a load across two recent stores waits for both to reach the cache).
struct Rows {
    int first;
    int end;
};

template <class L> Rows rows_of(const BarStep& step)
{
    const int first = step.first_row_zero ? 1 : 0;
    const int end = step.last_row_whole ? step.count - 1 : step.count;
    if (end - first < L::width) return {0, step.count};
    return {first, end};
}

inline double* column_of(const BarStep& step, int k)
{
    const int slot = step.newest_slot - k < 0 ? step.newest_slot - k + step.bars : step.newest_slot - k;
    return step.columns + static_cast<std::ptrdiff_t>(slot) * step.count;
}

// One bar's column, for any boundaries (NaN and disorder included). A point
// mass counts 1.0 unless the boundary is below it, and on B(1) (or a NaN
// B(1)) 0.0: there only a boundary above it counts. A bar with a range
// divides only the registers that hold a boundary inside it.
template <class L> void fill_column(const double* boundaries, Rows rows, double high_k, double low_k, double* column)
{
    using V = typename L::V;
    using M = typename L::M;
    const int vectors = vectors_over<L>(rows.first, rows.end);
    const V high = L::all(high_k);
    if (high_k == low_k) {
        for (int v = 0; v < vectors; ++v) {
            const int offset = vector_offset<L>(rows.first, rows.end, v);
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
        const int offset = vector_offset<L>(rows.first, rows.end, v);
        const V boundary = L::load(boundaries + offset);
        const M top = L::at_or_above(boundary, high);
        const M inside = L::and_not(L::above(boundary, low), top);
        V share = L::ones_where(top);
        if (L::any(inside)) share = L::select(inside, L::div(L::sub(boundary, low), range), share);
        L::store(column + offset, share);
    }
}

// Rows first ... end - 1 of every column, summed newest bar first.
inline constexpr int sum_vectors = 8;

template <class L, int Vectors> void sum_rows(const BarStep& step, int first, int end, int first_vector, double* cpdf)
{
    using V = typename L::V;
    constexpr std::size_t registers = Vectors;
    int offset[registers];
    V sum[registers];
    KQ_INDS_EACH_REGISTER
    for (int r = 0; r < Vectors; ++r) {
        offset[r] = vector_offset<L>(first, end, first_vector + r);
        sum[r] = L::all(0.0);
    }
    for (int k = 0; k < step.bars; ++k) {
        const double* const column = column_of(step, k);
        for (int r = 0; r < Vectors; ++r) sum[r] = L::add(sum[r], L::load(column + offset[r]));
    }
    const V bar_count = L::all(static_cast<double>(step.bars));
    for (int r = 0; r < Vectors; ++r) L::store(cpdf + offset[r], L::div(sum[r], bar_count));
}

template <class L> void sum_all_rows(const BarStep& step, int first, int end, double* cpdf)
{
    using SumRows = void (*)(const BarStep&, int, int, int, double*);
    static constexpr SumRows partial_blocks[sum_vectors] = {
        sum_rows<L, 1>, sum_rows<L, 2>, sum_rows<L, 3>, sum_rows<L, 4>,
        sum_rows<L, 5>, sum_rows<L, 6>, sum_rows<L, 7>, sum_rows<L, 8>,
    };
    const int vectors = vectors_over<L>(first, end);
    int v = 0;
    for (; v + sum_vectors <= vectors; v += sum_vectors) sum_rows<L, sum_vectors>(step, first, end, v, cpdf);
    if (v < vectors) partial_blocks[vectors - v - 1](step, first, end, v, cpdf);
}

// Whether values[i] >= values[i - 1] for every i < count; whether every
// value is at or above `floor`. Both false on any NaN.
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
// B(1). Then T(1, k) is 0.0, and a point mass elsewhere counts 1.0 exactly
// where its boundary is at or above it, so one rule serves every bar. Every
// register is divided, with no branch on the prices: placing the divisions
// where a bar's run lies costs more in mispredicted loops than the
// divisions it saves.
template <class L>
typename L::V share_in_order(typename L::V boundary, typename L::V high, typename L::V low, typename L::V range)
{
    const typename L::M top = L::at_or_above(boundary, high);
    const typename L::M inside = L::and_not(L::above(boundary, low), top);
    return L::select(inside, L::div(L::sub(boundary, low), range), L::ones_where(top));
}

template <class L> void fill_column_in_order(const BarStep& step, Rows rows, int k)
{
    using V = typename L::V;
    double* const column = column_of(step, k);
    const V high = L::all(step.highs[k]);
    const V low = L::all(step.lows[k]);
    const V range = L::all(step.highs[k] - step.lows[k]);
    const int vectors = vectors_over<L>(rows.first, rows.end);
    for (int v = 0; v < vectors; ++v) {
        const int offset = vector_offset<L>(rows.first, rows.end, v);
        L::store(column + offset, share_in_order<L>(L::load(step.boundaries + offset), high, low, range));
    }
    // A point mass on B(1) was counted as at or below it.
    if (rows.first == 0) column[0] = 0.0;
}

// The same for every bar of the window, each share added to its row's sum
// as it is stored, newest bar first, so that no column is read back.
template <class L, int Vectors> void fill_and_sum_rows(const BarStep& step, Rows rows, int first_vector, double* cpdf)
{
    using V = typename L::V;
    constexpr std::size_t registers = Vectors;
    int offset[registers];
    V sum[registers];
    KQ_INDS_EACH_REGISTER
    for (int r = 0; r < Vectors; ++r) {
        offset[r] = vector_offset<L>(rows.first, rows.end, first_vector + r);
        sum[r] = L::all(0.0);
    }
    for (int k = 0; k < step.bars; ++k) {
        double* const column = column_of(step, k);
        const V high = L::all(step.highs[k]);
        const V low = L::all(step.lows[k]);
        const V range = L::all(step.highs[k] - step.lows[k]);
        for (int r = 0; r < Vectors; ++r) {
            const V share = share_in_order<L>(L::load(step.boundaries + offset[r]), high, low, range);
            L::store(column + offset[r], share);
            sum[r] = L::add(sum[r], share);
        }
        if (rows.first == 0) column[0] = 0.0;  // as in fill_column_in_order
    }
    const V bar_count = L::all(static_cast<double>(step.bars));
    for (int r = 0; r < Vectors; ++r) L::store(cpdf + offset[r], L::div(sum[r], bar_count));
    if (rows.first == 0) cpdf[0] = 0.0;  // every T(1, k) is 0.0
}

template <class L> void fill_and_sum_all_rows(const BarStep& step, Rows rows, double* cpdf)
{
    using FillAndSum = void (*)(const BarStep&, Rows, int, double*);
    static constexpr FillAndSum partial_blocks[sum_vectors] = {
        fill_and_sum_rows<L, 1>, fill_and_sum_rows<L, 2>, fill_and_sum_rows<L, 3>, fill_and_sum_rows<L, 4>,
        fill_and_sum_rows<L, 5>, fill_and_sum_rows<L, 6>, fill_and_sum_rows<L, 7>, fill_and_sum_rows<L, 8>,
    };
    const int vectors = vectors_over<L>(rows.first, rows.end);
    int v = 0;
    for (; v + sum_vectors <= vectors; v += sum_vectors) fill_and_sum_rows<L, sum_vectors>(step, rows, v, cpdf);
    if (v < vectors) partial_blocks[vectors - v - 1](step, rows, v, cpdf);
}

template <class L> bool in_usual_order(const BarStep& step, int bars)
{
    const int count = step.count;
    return std::isfinite(step.boundaries[0]) && std::isfinite(step.boundaries[count - 1]) &&
           in_order<L>(step.boundaries, count) && all_at_or_above<L>(step.lows, bars, step.boundaries[0]);
}

template <class L> bool bar_cpdf(const BarStep& step, double* cpdf)
{
    // Narrower than a register: one lane at a time.
    if (step.count < L::width) return bar_cpdf<ScalarLanes>(step, cpdf);

    // The shares have no effect outside CPDF, so the window check may run
    // first: any failing bar gives the same message.
    const Rows rows = rows_of<L>(step);
    if (step.refill) {
        if (!highs_at_or_above_lows<L>(step.highs, step.lows, step.bars)) return false;
        if (in_usual_order<L>(step, step.bars)) {
            fill_and_sum_all_rows<L>(step, rows, cpdf);
        }
        else {
            for (int k = 0; k < step.bars; ++k)
                fill_column<L>(step.boundaries, rows, step.highs[k], step.lows[k], column_of(step, k));
            sum_all_rows<L>(step, rows.first, rows.end, cpdf);
        }
    }
    else {
        // The older bars passed this check at the bar before.
        if (!(step.highs[0] >= step.lows[0])) return false;
        if (in_usual_order<L>(step, 1))
            fill_column_in_order<L>(step, rows, 0);
        else
            fill_column<L>(step.boundaries, rows, step.highs[0], step.lows[0], column_of(step, 0));
        sum_all_rows<L>(step, rows.first, rows.end, cpdf);
    }

    // A row known whole sums exactly (+0.0, or the bar count, a whole
    // number), so it is neither computed nor summed.
    if (rows.first == 1) cpdf[0] = 0.0;
    if (rows.end == step.count - 1) cpdf[step.count - 1] = 1.0;
    return true;
}

}  // namespace
}  // namespace kq::mobility_fast

#endif
