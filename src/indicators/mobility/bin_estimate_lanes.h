// The bins' estimate on any lane set of lanes.h, for the units that build it
// (bin_estimate.cpp, and bin_estimate_avx2.cpp with -mavx2). Every value is
// a whole number of units, so sums come out the same in any order; lanes run
// across bins, or across bars where a bar's terms are worked out.
// Internal linkage throughout, as in lanes.h.
#ifndef KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_LANES_H
#define KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_LANES_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "indicators/mobility/bin_estimate.h"
#include "simd/lanes.h"

namespace kq::mobility_rows {
namespace {

// x rounded to a whole number, for 0 <= x < 2^52: from 2^52 on the doubles
// are the whole numbers, and taking 2^52 off again is exact. (Lanes out of
// that range are never selected.)
template <class L> typename L::V whole(typename L::V x)
{
    const typename L::V magic = L::all(0x1p52);
    return L::sub(L::add(x, magic), magic);
}

// What L::width bars add, one a lane: `middle` to each bin first ... last,
// then first's and last's own shares in place of it there. first <= last,
// both in 1 ... bins + 1 (whole numbers, as doubles); with first == last,
// first_share is the whole share and the others 0; with last == first + 1,
// middle is 0.
template <class L> struct BarTerms {
    static constexpr std::size_t lanes = L::width;
    alignas(32) double first[lanes];
    alignas(32) double last[lanes];
    alignas(32) double first_share[lanes];
    alignas(32) double middle[lanes];
    alignas(32) double last_share[lanes];
};

// x rounded toward zero, for 0 <= x < 2^31.
template <class L> typename L::V toward_zero(typename L::V x);
template <> inline double toward_zero<ScalarLanes>(double x) { return static_cast<double>(static_cast<int>(x)); }
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d toward_zero<Sse2Lanes>(__m128d x) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }
#endif
#if defined(__AVX2__)
template <> inline __m256d toward_zero<Avx2Lanes>(__m256d x)
{
    return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t toward_zero<NeonLanes>(float64x2_t x) { return vrndq_f64(x); }
#endif

// The terms of the bars in the lanes of `high` and `low`. B(j) is worked
// out as the call works it out, fl(fl((j - 1) x step) + Lowest), so that no
// lane loads from the boundaries.
//
// A range's first bin is that of its low (the boundaries at or below it),
// its last bin that of the last boundary below its high; a point mass lies
// whole in the bin of the first boundary at or above it, bin 1 if that is
// B(1). On such a grid the guess of a count from the price's distance to
// Lowest is at most one off, either way, and one step mends it. A range's
// share of each bin is the bin's width over the range: the end bins' widths
// from the bar's ends, the middle bins' the bin width.
template <class L> void terms_of(const BinGrid& grid, typename L::V high, typename L::V low, BarTerms<L>& terms)
{
    using V = typename L::V;
    using M = typename L::M;
    const V step = L::all(grid.step);
    const V lowest = L::all(grid.lowest);
    const V one = L::all(1.0);
    auto boundary = [&](V index) { return L::add(L::mul(index, step), lowest); };  // B(index + 1)
    auto guess = [&](V price) {                                                    // a count, 1 ... bins
        const V distance = L::mul(L::sub(price, lowest), L::all(grid.per_step));
        return L::add(toward_zero<L>(L::lower(distance, L::all(static_cast<double>(grid.bins - 1)))), one);
    };
    // B(count + 1) below the high moves the count up, B(count) at or above
    // it down; at or below and above the low likewise.
    const V high_guess = guess(high);
    const V below_high = L::sub(L::add(high_guess, L::ones_where(L::above(high, boundary(high_guess)))),
                                L::ones_where(L::at_or_above(boundary(L::sub(high_guess, one)), high)));
    const V low_guess = guess(low);
    const V at_or_below_low = L::sub(L::add(low_guess, L::ones_where(L::at_or_above(low, boundary(low_guess)))),
                                     L::ones_where(L::above(boundary(L::sub(low_guess, one)), low)));
    const M point = L::and_not(L::at_or_above(high, low), L::above(high, low));  // high == low
    const V point_bin = L::select(L::at_or_above(below_high, one), below_high, one);
    const V first = L::select(point, point_bin, at_or_below_low);
    const V last = L::select(point, point_bin, below_high);
    const V spans = L::sub(last, first);

    // +inf or -inf for a point mass, whose lanes are not selected.
    const V per_unit = L::div(L::all(whole_share), L::sub(high, low));
    const V first_share = whole<L>(L::mul(L::sub(boundary(first), low), per_unit));
    const V last_share = whole<L>(L::mul(L::sub(high, boundary(L::sub(last, one))), per_unit));
    const V middle = whole<L>(L::mul(step, per_unit));
    const M inside = L::at_or_above(spans, one);
    const M across = L::at_or_above(spans, L::all(2.0));
    L::store(terms.first, first);
    L::store(terms.last, last);
    L::store(terms.first_share, L::select(inside, first_share, L::all(whole_share)));
    L::store(terms.last_share, L::select(inside, last_share, L::all(0.0)));
    L::store(terms.middle, L::select(across, middle, L::all(0.0)));
}

// Lanes 0 ... count - 1 of a register kept, the others cleared by the
// factor 0.0 (the values are finite).
alignas(64) inline constexpr double lane_keep[16] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                     0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// estimate += sign x the terms of the bar in lane `lane`.
template <class L> void add_terms(const BarTerms<L>& terms, int lane, double sign, double* estimate)
{
    using V = typename L::V;
    const int first = static_cast<int>(terms.first[lane]);
    const int last = static_cast<int>(terms.last[lane]);
    const double middle = sign * terms.middle[lane];
    const V middle_lanes = L::all(middle);
    for (int bin = first; bin <= last; bin += L::width) {
        const int lanes = std::min(L::width, last - bin + 1);
        const V add = L::mul(middle_lanes, L::load(lane_keep + 8 - lanes));
        L::store(estimate + bin, L::add(L::load(estimate + bin), add));
    }
    estimate[first] += sign * terms.first_share[lane] - middle;
    estimate[last] += sign * terms.last_share[lane] - middle;
}

// The entering bar in lane 0 and the leaving bar in lane 1 (lanes past them
// repeat the entering bar), built in registers: a register loaded from
// values just stored one by one would wait for the stores.
template <class L> typename L::V pair_of(double entering, double leaving);
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d pair_of<Sse2Lanes>(double entering, double leaving)
{
    return _mm_setr_pd(entering, leaving);
}
#endif
#if defined(__AVX2__)
template <> inline __m256d pair_of<Avx2Lanes>(double entering, double leaving)
{
    return _mm256_setr_pd(entering, leaving, entering, entering);
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t pair_of<NeonLanes>(double entering, double leaving)
{
    return vsetq_lane_f64(leaving, vdupq_n_f64(entering), 1);
}
#endif

template <class L>
void replace_bar_on(const BinGrid& grid, double entering_high, double entering_low, double leaving_high,
                    double leaving_low, double* estimate)
{
    BarTerms<L> terms;
    if constexpr (L::width >= 2) {
        terms_of<L>(grid, pair_of<L>(entering_high, leaving_high), pair_of<L>(entering_low, leaving_low), terms);
        add_terms<L>(terms, 0, 1.0, estimate);
        add_terms<L>(terms, 1, -1.0, estimate);
    }
    else {
        terms_of<L>(grid, entering_high, entering_low, terms);
        add_terms<L>(terms, 0, 1.0, estimate);
        terms_of<L>(grid, leaving_high, leaving_low, terms);
        add_terms<L>(terms, 0, -1.0, estimate);
    }
}

// Every bar's terms as differences from the bin before, in whole numbers,
// then summed up the bins: four additions a bar, whatever its width. The
// terms of a chunk of bars first, all in lanes, then their additions, so
// that neither waits on the other.
template <class L>
void estimate_window_on(const BinGrid& grid, const double* highs, const double* lows, int bars, double* estimate)
{
    constexpr int width = L::width;
    constexpr int chunk = 32;  // bars, a whole number of registers
    constexpr std::size_t blocks = chunk / width;
    std::fill(estimate, estimate + estimate_slots(grid.bins), 0.0);
    BarTerms<L> terms[blocks];
    for (int start = 0; start < bars; start += chunk) {
        const int count = std::min(chunk, bars - start);
        int k = 0;
        for (; k + width <= count; k += width)
            terms_of<L>(grid, L::load(highs + start + k), L::load(lows + start + k), terms[k / width]);
        if (k < count) {
            // The last few bars, the lanes past them repeating the last.
            constexpr std::size_t lanes = width;
            double high_lanes[lanes];
            double low_lanes[lanes];
            for (int lane = 0; lane < width; ++lane) {
                high_lanes[lane] = highs[start + std::min(k + lane, count - 1)];
                low_lanes[lane] = lows[start + std::min(k + lane, count - 1)];
            }
            terms_of<L>(grid, L::load(high_lanes), L::load(low_lanes), terms[k / width]);
        }
        for (int bar = 0; bar < count; ++bar) {
            const BarTerms<L>& block = terms[bar / width];
            const int lane = bar % width;
            const int first = static_cast<int>(block.first[lane]);
            const int last = static_cast<int>(block.last[lane]);
            const double first_share = block.first_share[lane];
            const double middle = block.middle[lane];
            const double last_share = block.last_share[lane];
            estimate[first] += first_share;
            estimate[first + 1] += middle - first_share;
            estimate[last] += last_share - middle;
            estimate[last + 1] -= last_share;
        }
    }
    // Every partial sum is a bin's estimate: whole, from 0 to below 2^52.
    const int top = grid.bins + 2;  // one past a last term in bin bins + 1
    double running = 0.0;
    for (int bin = 1; bin <= top; ++bin) {
        running += estimate[bin];
        estimate[bin] = running;
    }
}

// The mask's lanes as bits, lane 0 the lowest.
template <class L> unsigned lane_bits(typename L::M m);
template <> inline unsigned lane_bits<ScalarLanes>(bool m) { return m ? 1u : 0u; }
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline unsigned lane_bits<Sse2Lanes>(__m128d m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }
#endif
#if defined(__AVX2__)
template <> inline unsigned lane_bits<Avx2Lanes>(__m256d m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline unsigned lane_bits<NeonLanes>(uint64x2_t m)
{
    return static_cast<unsigned>((vgetq_lane_u64(m, 0) & 1u) | ((vgetq_lane_u64(m, 1) & 1u) << 1));
}
#endif

// The larger of each lane's pair; no value here is NaN.
template <class L> typename L::V larger(typename L::V a, typename L::V b) { return L::higher(a, b); }
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d larger<Sse2Lanes>(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
#endif
#if defined(__AVX2__)
template <> inline __m256d larger<Avx2Lanes>(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
#endif

// The largest estimate of bins 1 ... bins. Estimates are never negative,
// so lanes past the last bin count as 0.0.
template <class L> double largest_on(const double* estimate, int bins)
{
    using V = typename L::V;
    constexpr int width = L::width;
    V best_a = L::all(0.0);
    V best_b = L::all(0.0);
    int bin = 1;
    for (; bin + 2 * width - 1 <= bins; bin += 2 * width) {
        best_a = larger<L>(best_a, L::load(estimate + bin));
        best_b = larger<L>(best_b, L::load(estimate + bin + width));
    }
    for (; bin <= bins; bin += width) {
        const int lanes = std::min(width, bins - bin + 1);
        best_a = larger<L>(best_a, L::mul(L::load(estimate + bin), L::load(lane_keep + 8 - lanes)));
    }
    constexpr std::size_t lanes = width;
    double best_lanes[lanes];
    L::store(best_lanes, larger<L>(best_a, best_b));
    double best = best_lanes[0];
    for (const double lane : best_lanes) best = std::max(best, lane);
    return best;
}

// Bins first ... first + 63 (to the last bin) at or above `floor`, as bits
// from bin first up.
template <class L> std::uint64_t bins_at_or_above(const double* estimate, int first, int bins, double floor)
{
    using V = typename L::V;
    const V floor_lanes = L::all(floor);
    const int end = std::min(bins, first + 63);
    std::uint64_t word = 0;
    for (int bin = first; bin <= end; bin += L::width)
        word |= std::uint64_t{lane_bits<L>(L::at_or_above(L::load(estimate + bin), floor_lanes))} << (bin - first);
    const int count = end - first + 1;
    return count == 64 ? word : word & ((std::uint64_t{1} << count) - 1);
}

template <class L> int pick_bins_on(const double* estimate, int bins, double margin, int most, int* candidates)
{
    const double floor = largest_on<L>(estimate, bins) - margin;
    int count = 0;
    for (int first = 1; first <= bins; first += 64) {
        for (std::uint64_t word = bins_at_or_above<L>(estimate, first, bins, floor); word != 0; word &= word - 1) {
            if (count == most) return -1;
            candidates[count++] = first + std::countr_zero(word);
        }
    }
    return count;
}

}  // namespace
}  // namespace kq::mobility_rows

#endif
