// The bins' estimate on any lane set of lanes.h, for the units that build it
// (bin_estimate.cpp, bin_estimate_avx2.cpp with -mavx2 and
// bin_estimate_avx512.cpp with -mavx512f -mavx512dq). Every value is a whole
// number of units, so sums come out the same in any order; lanes run across
// bins, or across bars where a bar's terms are worked out.
// Internal linkage throughout, as in lanes.h.
#ifndef KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_LANES_H
#define KQ_INDS_INDICATORS_MOBILITY_BIN_ESTIMATE_LANES_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#include "indicators/mobility/bin_estimate.h"
#include "simd/lanes.h"

namespace kq::mobility_rows {
namespace {

#if defined(__AVX512F__) && defined(__AVX512DQ__)
// AVX-512's lanes with the comparisons and selections the estimate needs,
// on opmasks.
struct Avx512EstimateLanes : Avx512Lanes {
    using M = __mmask8;
    static M at_or_above(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static M above(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M and_not(M a, M b) { return static_cast<M>(a & ~b); }
    static V ones_where(M m) { return _mm512_maskz_mov_pd(m, _mm512_set1_pd(1.0)); }
    static V select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
};
#endif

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
    static constexpr std::size_t align = lanes >= 8 ? 64 : 32;  // a register's stores within one line
    alignas(align) double first[lanes];
    alignas(align) double last[lanes];
    alignas(align) double first_share[lanes];
    alignas(align) double middle[lanes];
    alignas(align) double last_share[lanes];
    alignas(align) int first_bin[lanes];  // first and last as ints, for the
    alignas(align) int last_bin[lanes];   // difference array's indices
};

// The lanes' whole numbers (from 1 to below 2^31) as ints.
template <class L> void store_ints(int* to, typename L::V v);
template <> inline void store_ints<ScalarLanes>(int* to, double v) { *to = static_cast<int>(v); }
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline void store_ints<Sse2Lanes>(int* to, __m128d v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_cvttpd_epi32(v));
}
#endif
#if defined(__AVX2__)
template <> inline void store_ints<Avx2Lanes>(int* to, __m256d v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_cvttpd_epi32(v));
}
#endif
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline void store_ints<Avx512EstimateLanes>(int* to, __m512d v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_maskz_cvttpd_epi32(0xFF, v));
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline void store_ints<NeonLanes>(int* to, float64x2_t v) { vst1_s32(to, vmovn_s64(vcvtq_s64_f64(v))); }
#endif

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
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline __m512d toward_zero<Avx512EstimateLanes>(__m512d x)
{
    return _mm512_maskz_roundscale_pd(0xFF, x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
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
    store_ints<L>(terms.first_bin, first);
    store_ints<L>(terms.last_bin, last);
    L::store(terms.first_share, L::select(inside, first_share, L::all(whole_share)));
    L::store(terms.last_share, L::select(inside, last_share, L::all(0.0)));
    L::store(terms.middle, L::select(across, middle, L::all(0.0)));
}

// Lanes 0 ... count - 1 of a register kept, the others cleared by the
// factor 0.0 (the values are finite).
alignas(64) inline constexpr double lane_keep[16] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                     0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Each lane's place in its register.
alignas(64) inline constexpr double lane_ramp[8] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};

// One bar's terms, every lane alike.
template <class L> struct OneBar {
    typename L::V first;
    typename L::V last;
    typename L::V first_share;
    typename L::V middle;
    typename L::V last_share;
};

template <class L> OneBar<L> one_bar(const BarTerms<L>& terms, int lane)
{
    return {L::all(terms.first[lane]), L::all(terms.last[lane]), L::all(terms.first_share[lane]),
            L::all(terms.middle[lane]), L::all(terms.last_share[lane])};
}

// The bins whose numbers the lanes of `bin` hold that the bar adds to:
// first ... last.
template <class L> typename L::M covers(typename L::V bin, const OneBar<L>& bar)
{
    return L::and_not(L::at_or_above(bin, bar.first), L::above(bin, bar.last));
}

// The bar's term in those bins: its first share in its first bin (the
// whole share where first == last), its last share in its last bin, the
// middle between.
template <class L> typename L::V share_in(typename L::V bin, const OneBar<L>& bar)
{
    const typename L::V after_first = L::select(L::at_or_above(bin, bar.last), bar.last_share, bar.middle);
    return L::select(L::above(bin, bar.first), after_first, bar.first_share);
}

// sum + term in the lanes of m, sum in the others.
template <class L> typename L::V add_where(typename L::M m, typename L::V sum, typename L::V term)
{
    return L::add(sum, L::select(m, term, L::all(0.0)));
}
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline __m512d add_where<Avx512EstimateLanes>(__mmask8 m, __m512d sum, __m512d term)
{
    return _mm512_mask_add_pd(sum, m, sum, term);
}
#endif

// The bar's term in every bin of `bin`'s lanes, 0 outside its bins.
template <class L> typename L::V term_at(typename L::V bin, const OneBar<L>& bar)
{
    return add_where<L>(covers<L>(bin, bar), L::all(0.0), share_in<L>(bin, bar));
}

// The bins from `bin` up, a register's lanes.
template <class L> typename L::V bin_numbers(int bin)
{
    return L::add(L::all(static_cast<double>(bin)), L::load(lane_ramp));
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
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline __m512d pair_of<Avx512EstimateLanes>(double entering, double leaving)
{
    return _mm512_setr_pd(entering, leaving, entering, entering, entering, entering, entering, entering);
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t pair_of<NeonLanes>(double entering, double leaving)
{
    return vsetq_lane_f64(leaving, vdupq_n_f64(entering), 1);
}
#endif

// The registers from the one holding the lower of the two bars' first bins
// to the one holding the higher of their last bins (the bars in two lanes of
// `terms`), each loaded, given the entering bar's term less the leaving
// bar's, and stored whole: the pick's
// loads of the same registers then find their stores ready.
template <class L> void carry_over(const BarTerms<L>& terms, int entering_lane, int leaving_lane, double* estimate)
{
    constexpr int width = L::width;
    const OneBar<L> entering = one_bar(terms, entering_lane);
    const OneBar<L> leaving = one_bar(terms, leaving_lane);
    const int from = std::min(terms.first_bin[entering_lane], terms.first_bin[leaving_lane]);
    const int to = std::max(terms.last_bin[entering_lane], terms.last_bin[leaving_lane]);
    for (int bin = 1 + (from - 1) / width * width; bin <= to; bin += width) {
        const typename L::V numbers = bin_numbers<L>(bin);
        const typename L::V change = L::sub(term_at<L>(numbers, entering), term_at<L>(numbers, leaving));
        L::store(estimate + bin, L::add(L::load(estimate + bin), change));
    }
}

// estimate += sign x the terms of the bar in `terms`, a lane of one.
template <class L> void add_terms(const BarTerms<L>& terms, double sign, double* estimate)
{
    const int first = terms.first_bin[0];
    const int last = terms.last_bin[0];
    const double middle = sign * terms.middle[0];
    for (int bin = first; bin <= last; ++bin) estimate[bin] += middle;
    estimate[first] += sign * terms.first_share[0] - middle;
    estimate[last] += sign * terms.last_share[0] - middle;
}

template <class L>
void replace_bar_on(const BinGrid& grid, double entering_high, double entering_low, double leaving_high,
                    double leaving_low, double* estimate)
{
    if constexpr (L::width >= 2) {
        BarTerms<L> pair;
        terms_of<L>(grid, pair_of<L>(entering_high, leaving_high), pair_of<L>(entering_low, leaving_low), pair);
        carry_over<L>(pair, 0, 1, estimate);
    }
    else {
        // One lane: no register to keep whole, and a bin's plain addition
        // is cheaper than its term worked out.
        BarTerms<L> terms;
        terms_of<L>(grid, entering_high, entering_low, terms);
        add_terms(terms, 1.0, estimate);
        terms_of<L>(grid, leaving_high, leaving_low, terms);
        add_terms(terms, -1.0, estimate);
    }
}

// The lower half of the lanes from `low_half`, the upper from `high_half`,
// straight from memory.
template <class L> typename L::V halves(const double* low_half, const double* high_half);
#if defined(__AVX2__)
template <> inline __m256d halves<Avx2Lanes>(const double* low_half, const double* high_half)
{
    return _mm256_set_m128d(_mm_loadu_pd(high_half), _mm_loadu_pd(low_half));
}
#endif
#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Masked with every lane, as GCC 12 warns of the unmasked form's undefined
// pass-through operand.
template <> inline __m512d halves<Avx512EstimateLanes>(const double* low_half, const double* high_half)
{
    return _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_loadu_pd(0x0F, low_half), _mm256_loadu_pd(high_half), 1);
}
#endif

// The entering bars in the lower half of the lanes, the leaving bars in the
// upper: terms_of's lanes are each worked out alone, so a bar's terms are
// the same numbers in any lane and any call on the same grid.
template <class L>
void replace_ahead_on(const BinGrid& grid, const double* high, const double* low, int first, int period, int lane,
                      TermsAhead& ahead, double* estimate)
{
    constexpr int half = L::width / 2;
    static_assert(sizeof(BarTerms<L>) <= sizeof(TermsAhead::bytes) && alignof(BarTerms<L>) <= alignof(TermsAhead));
    BarTerms<L>* terms = nullptr;
    if (lane == 0) {
        terms = new (ahead.bytes) BarTerms<L>;
        terms_of<L>(grid, halves<L>(high + first, high + first - period), halves<L>(low + first, low + first - period),
                    *terms);
    }
    else {
        terms = std::launder(reinterpret_cast<BarTerms<L>*>(ahead.bytes));
    }
    carry_over<L>(*terms, lane, half + lane, estimate);
}

// The first `count` lanes (1 ... L::width - 1) from memory, nothing past
// them read; the lanes past them hold values whose terms no one reads. In
// registers: lanes stored one by one and loaded whole would wait for the
// stores.
template <class L> typename L::V load_first(const double* from, int count)
{
    constexpr std::size_t lanes = L::width;
    double values[lanes] = {};
    std::copy(from, from + count, values);
    return L::load(values);
}
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d load_first<Sse2Lanes>(const double* from, int) { return _mm_load_sd(from); }
#endif
#if defined(__AVX2__)
template <> inline __m256d load_first<Avx2Lanes>(const double* from, int count)
{
    const __m256i lanes = _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_maskload_pd(from, lanes);
}
#endif
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline __m512d load_first<Avx512EstimateLanes>(const double* from, int count)
{
    return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << count) - 1), from);
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t load_first<NeonLanes>(const double* from, int)
{
    return vcombine_f64(vld1_f64(from), vdup_n_f64(0.0));
}
#endif

// Bars per pass of the window's estimate: a whole number of registers.
inline constexpr int bars_per_pass = 32;

// The terms of bars start ... start + count - 1 (count at most
// bars_per_pass), L::width bars a block.
template <class L>
void terms_of_bars(const BinGrid& grid, const double* highs, const double* lows, int start, int count,
                   BarTerms<L>* terms)
{
    constexpr int width = L::width;
    int k = 0;
    for (; k + width <= count; k += width)
        terms_of<L>(grid, L::load(highs + start + k), L::load(lows + start + k), terms[k / width]);
    if (k < count)
        terms_of<L>(grid, load_first<L>(highs + start + k, count - k), load_first<L>(lows + start + k, count - k),
                    terms[k / width]);
}

// Each lane's sum with the lanes below it, and every lane the register's
// last: shuffles of each vector lane set.
template <class L> typename L::V sums_up_lanes(typename L::V v)
{
    static_assert(L::width == 1, "a vector lane set shuffles its own");
    return v;
}
template <class L> typename L::V top_lane(typename L::V v)
{
    static_assert(L::width == 1, "a vector lane set shuffles its own");
    return v;
}
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d sums_up_lanes<Sse2Lanes>(__m128d v)
{
    return _mm_add_pd(v, _mm_castsi128_pd(_mm_slli_si128(_mm_castpd_si128(v), 8)));
}
template <> inline __m128d top_lane<Sse2Lanes>(__m128d v) { return _mm_unpackhi_pd(v, v); }
#endif
#if defined(__AVX2__)
template <> inline __m256d sums_up_lanes<Avx2Lanes>(__m256d v)
{
    const __m256d zero = _mm256_setzero_pd();
    // Lanes moved up by one, then by two, zeros coming in.
    v = _mm256_add_pd(v, _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), zero, 0x1));
    return _mm256_add_pd(v, _mm256_permute2f128_pd(v, v, 0x08));
}
template <> inline __m256d top_lane<Avx2Lanes>(__m256d v) { return _mm256_permute4x64_pd(v, 0xFF); }
#endif
#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Lanes moved up by `by`, zeros coming in. Masked with every lane, as GCC
// 12 warns of the unmasked forms' undefined pass-through operand.
template <int by> __m512d lanes_up(__m512d v)
{
    return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(v), _mm512_setzero_si512(), 8 - by));
}
template <> inline __m512d sums_up_lanes<Avx512EstimateLanes>(__m512d v)
{
    v = _mm512_add_pd(v, lanes_up<1>(v));
    v = _mm512_add_pd(v, lanes_up<2>(v));
    return _mm512_add_pd(v, lanes_up<4>(v));
}
template <> inline __m512d top_lane<Avx512EstimateLanes>(__m512d v)
{
    return _mm512_maskz_permutexvar_pd(0xFF, _mm512_set1_epi64(7), v);
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t sums_up_lanes<NeonLanes>(float64x2_t v)
{
    return vaddq_f64(v, vextq_f64(vdupq_n_f64(0.0), v, 1));
}
template <> inline float64x2_t top_lane<NeonLanes>(float64x2_t v) { return vdupq_laneq_f64(v, 1); }
#endif

// Every bar's terms as differences from the bin before, in whole numbers,
// then summed up the bins a register at a time: four additions a bar,
// whatever its width. The terms of a pass of bars first, all in lanes, then
// their additions, so that neither waits on the other.
template <class L>
void estimate_window_on(const BinGrid& grid, const double* highs, const double* lows, int bars, double* estimate)
{
    constexpr int width = L::width;
    std::fill(estimate, estimate + estimate_slots(grid.bins), 0.0);
    BarTerms<L> terms[static_cast<std::size_t>(bars_per_pass / width)];
    for (int start = 0; start < bars; start += bars_per_pass) {
        const int count = std::min(bars_per_pass, bars - start);
        terms_of_bars<L>(grid, highs, lows, start, count, terms);
        for (int k = 0; k < count; k += width) {
            const BarTerms<L>& block = terms[k / width];
            const int lanes = std::min(width, count - k);
            for (int lane = 0; lane < lanes; ++lane) {
                const int first = block.first_bin[lane];
                const int last = block.last_bin[lane];
                const double first_share = block.first_share[lane];
                const double middle = block.middle[lane];
                const double last_share = block.last_share[lane];
                estimate[first] += first_share;
                estimate[first + 1] += middle - first_share;
                estimate[last] += last_share - middle;
                estimate[last + 1] -= last_share;
            }
        }
    }
    // Every partial sum is a bin's estimate: whole, from 0 to below 2^52,
    // formed in any order. Registers from slot 1 on, to one past a last
    // term in bin bins + 1; the slots past it sum to 0.
    using V = typename L::V;
    const int top = grid.bins + 2;
    V running = L::all(0.0);
    for (int bin = 1; bin <= top; bin += width) {
        const V sums = L::add(sums_up_lanes<L>(L::load(estimate + bin)), running);
        L::store(estimate + bin, sums);
        running = top_lane<L>(sums);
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
#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> inline unsigned lane_bits<Avx512EstimateLanes>(__mmask8 m) { return m; }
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
#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Masked with every lane, as GCC 12 warns of the unmasked form's undefined
// pass-through operand.
template <> inline __m512d larger<Avx512EstimateLanes>(__m512d a, __m512d b) { return _mm512_maskz_max_pd(0xFF, a, b); }
#endif

// The largest of a register's lanes, in every lane: reduced in registers
// where the lane set can, so that the comparisons need no broadcast.
template <class L> typename L::V largest_lanes(typename L::V v)
{
    constexpr std::size_t lanes = L::width;
    double values[lanes];
    L::store(values, v);
    double best = values[0];
    for (const double lane : values) best = std::max(best, lane);
    return L::all(best);
}
#if defined(KQ_INDS_SSE2_KERNELS)
template <> inline __m128d largest_lanes<Sse2Lanes>(__m128d v) { return _mm_max_pd(v, _mm_shuffle_pd(v, v, 0x1)); }
#endif
#if defined(__AVX2__)
template <> inline __m256d largest_lanes<Avx2Lanes>(__m256d v)
{
    v = _mm256_max_pd(v, _mm256_permute2f128_pd(v, v, 0x01));
    return _mm256_max_pd(v, _mm256_permute_pd(v, 0x5));
}
#endif
#if defined(KQ_INDS_NEON_KERNELS)
template <> inline float64x2_t largest_lanes<NeonLanes>(float64x2_t v) { return vmaxq_f64(v, vextq_f64(v, v, 1)); }
#endif
#if defined(__AVX512F__) && defined(__AVX512DQ__)
// Masked with every lane, as GCC 12 warns of the unmasked forms' undefined
// pass-through operand.
template <> inline __m512d largest_lanes<Avx512EstimateLanes>(__m512d v)
{
    v = _mm512_maskz_max_pd(0xFF, v, _mm512_maskz_shuffle_f64x2(0xFF, v, v, 0x4E));
    v = _mm512_maskz_max_pd(0xFF, v, _mm512_maskz_shuffle_f64x2(0xFF, v, v, 0xB1));
    return _mm512_maskz_max_pd(0xFF, v, _mm512_maskz_permute_pd(0xFF, v, 0x55));
}
#endif

// The largest estimate of bins 1 ... bins, in every lane. Estimates are
// never negative, so lanes past the last bin count as 0.0.
template <class L> typename L::V largest_on(const double* estimate, int bins)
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
    return largest_lanes<L>(larger<L>(best_a, best_b));
}

// Bins first ... first + 63 (to the last bin) at or above `floor`, as bits
// from bin first up.
template <class L> std::uint64_t bins_at_or_above(const double* estimate, int first, int bins, typename L::V floor)
{
    const int end = std::min(bins, first + 63);
    std::uint64_t word = 0;
    for (int bin = first; bin <= end; bin += L::width)
        word |= std::uint64_t{lane_bits<L>(L::at_or_above(L::load(estimate + bin), floor))} << (bin - first);
    const int count = end - first + 1;
    return count == 64 ? word : word & ((std::uint64_t{1} << count) - 1);
}

template <class L> int pick_bins_on(const double* estimate, int bins, double margin, int most, int* candidates)
{
    const typename L::V floor = L::sub(largest_on<L>(estimate, bins), L::all(margin));
    int count = 0;
    for (int first = 1; first <= bins; first += 64) {
        for (std::uint64_t word = bins_at_or_above<L>(estimate, first, bins, floor); word != 0; word &= word - 1) {
            if (count == most) return -1;
            candidates[count++] = first + std::countr_zero(word);
        }
    }
    return count;
}

// The forms of one lane set. The terms worked out ahead take the lower half
// of a register's lanes for the entering bars and the upper for the leaving
// ones, so they need four lanes or more.
template <class L> constexpr EstimateForms forms_on()
{
    if constexpr (L::width >= 4)
        return {estimate_window_on<L>, replace_bar_on<L>, pick_bins_on<L>, replace_ahead_on<L>, L::width / 2};
    else
        return {estimate_window_on<L>, replace_bar_on<L>, pick_bins_on<L>, nullptr, 0};
}

}  // namespace
}  // namespace kq::mobility_rows

#endif
