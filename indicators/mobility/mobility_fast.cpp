// One CPDF kernel text (mobility_fast.inc), built three times: on four lanes
// of plain doubles (every platform), on SSE2 and on AVX2. Only the AVX2 copy
// is compiled for AVX2, through a target attribute on its functions, so the
// rest of the library runs on any x86-64. Nothing here may fuse a multiply
// and an add: no FMA target is ever named.
#include "mobility_fast.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#if KQ_INDS_X86_KERNELS
#include <immintrin.h>
#endif

namespace kq::mobility_fast {

namespace {

namespace scalar_lanes {

// Four lanes in plain arrays: each operation is a loop over them that a
// compiler may turn into vector instructions of its target, with the same
// arithmetic lane by lane.
struct Lanes {
    struct V {
        double lane[4];
    };
    struct M {
        bool lane[4];
    };
    static constexpr int width = 4;

    template <class Op> static V each(Op op)
    {
        V r;
        for (int i = 0; i < width; ++i) r.lane[i] = op(i);
        return r;
    }
    template <class Op> static M each_mask(Op op)
    {
        M r;
        for (int i = 0; i < width; ++i) r.lane[i] = op(i);
        return r;
    }

    static V load(const double* p)
    {
        return each([p](int i) { return p[i]; });
    }
    static void store(double* p, V v)
    {
        for (int i = 0; i < width; ++i) p[i] = v.lane[i];
    }
    static V splat(double x)
    {
        return each([x](int) { return x; });
    }
    static V zero() { return splat(0.0); }
    static V add(V a, V b)
    {
        return each([&](int i) { return a.lane[i] + b.lane[i]; });
    }
    static V sub(V a, V b)
    {
        return each([&](int i) { return a.lane[i] - b.lane[i]; });
    }
    static V div(V a, V b)
    {
        return each([&](int i) { return a.lane[i] / b.lane[i]; });
    }
    static M at_or_above(V a, V b)
    {
        return each_mask([&](int i) { return a.lane[i] >= b.lane[i]; });
    }
    static M above(V a, V b)
    {
        return each_mask([&](int i) { return a.lane[i] > b.lane[i]; });
    }
    static M not_below(V a, V b)
    {
        return each_mask([&](int i) { return !(a.lane[i] < b.lane[i]); });
    }
    static M not_at_or_above(V a, V b)
    {
        return each_mask([&](int i) { return !(a.lane[i] >= b.lane[i]); });
    }
    static M none()
    {
        return each_mask([](int) { return false; });
    }
    static M either(M a, M b)
    {
        return each_mask([&](int i) { return a.lane[i] || b.lane[i]; });
    }
    static M and_not(M a, M b)
    {
        return each_mask([&](int i) { return a.lane[i] && !b.lane[i]; });
    }
    static V ones_where(M m)
    {
        return each([&](int i) { return m.lane[i] ? 1.0 : 0.0; });
    }
    static V select(M m, V a, V b)
    {
        return each([&](int i) { return m.lane[i] ? a.lane[i] : b.lane[i]; });
    }
    static bool any(M m) { return m.lane[0] || m.lane[1] || m.lane[2] || m.lane[3]; }
    static M first_lane_from(M rest, M first)
    {
        return each_mask([&](int i) { return i == 0 ? first.lane[0] : rest.lane[i]; });
    }
};

#include "mobility_fast.inc"

}  // namespace scalar_lanes

#if KQ_INDS_X86_KERNELS

namespace sse2_lanes {

// Comparisons give all-ones lanes; the ordered ones are false on NaN,
// `not_below` (not less than) is true on NaN.
struct Lanes {
    using V = __m128d;
    using M = __m128d;
    static constexpr int width = 2;

    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V splat(double x) { return _mm_set1_pd(x); }
    static V zero() { return _mm_setzero_pd(); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static M at_or_above(V a, V b) { return _mm_cmpge_pd(a, b); }
    static M above(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static M not_below(V a, V b) { return _mm_cmpnlt_pd(a, b); }
    static M not_at_or_above(V a, V b) { return _mm_cmpnge_pd(a, b); }
    static M none() { return _mm_setzero_pd(); }
    static M either(M a, M b) { return _mm_or_pd(a, b); }
    static M and_not(M a, M b) { return _mm_andnot_pd(b, a); }
    static V ones_where(M m) { return _mm_and_pd(m, _mm_set1_pd(1.0)); }
    static V select(M m, V a, V b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static bool any(M m) { return _mm_movemask_pd(m) != 0; }
    static M first_lane_from(M rest, M first) { return _mm_move_sd(rest, first); }
};

#include "mobility_fast.inc"

}  // namespace sse2_lanes

// Everything defined from here to the matching pop is compiled for AVX2, and
// only that; the dispatcher calls it only when the processor has AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2_lanes {

struct Lanes {
    using V = __m256d;
    using M = __m256d;
    static constexpr int width = 4;

    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V splat(double x) { return _mm256_set1_pd(x); }
    static V zero() { return _mm256_setzero_pd(); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static M at_or_above(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static M above(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M not_below(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
    static M not_at_or_above(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NGE_UQ); }
    static M none() { return _mm256_setzero_pd(); }
    static M either(M a, M b) { return _mm256_or_pd(a, b); }
    static M and_not(M a, M b) { return _mm256_andnot_pd(b, a); }
    static V ones_where(M m) { return _mm256_and_pd(m, _mm256_set1_pd(1.0)); }
    static V select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
    static bool any(M m) { return _mm256_movemask_pd(m) != 0; }
    static M first_lane_from(M rest, M first) { return _mm256_blend_pd(rest, first, 0x1); }
};

#include "mobility_fast.inc"

}  // namespace avx2_lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // KQ_INDS_X86_KERNELS

}  // namespace

// Without a NaN the result is the largest value, ties going to the earlier
// one, which `value > running ? value : running` keeps as a chain of maximum
// instructions with no branch to mispredict. With a NaN, the element-by-
// element rule: a running value that is not at or above the next value
// (smaller, or either NaN) gives way to it.
double highest(const double* values, int count)
{
    double running = values[0];
    bool saw_nan = std::isnan(running);
    for (int i = 1; i < count; ++i) {
        const double value = values[i];
        saw_nan |= std::isnan(value);
        running = value > running ? value : running;
    }
    if (!saw_nan) return running;
    running = values[0];
    for (int i = 1; i < count; ++i) running = running >= values[i] ? running : values[i];
    return running;
}

bool cpdf_portable(const double* boundaries, int count, const double* highs, const double* lows, int bars, double* cpdf)
{
    return scalar_lanes::window_cpdf(boundaries, count, highs, lows, bars, cpdf);
}

#if KQ_INDS_X86_KERNELS
bool cpdf_sse2(const double* boundaries, int count, const double* highs, const double* lows, int bars, double* cpdf)
{
    return sse2_lanes::window_cpdf(boundaries, count, highs, lows, bars, cpdf);
}

bool cpdf_avx2(const double* boundaries, int count, const double* highs, const double* lows, int bars, double* cpdf)
{
    return avx2_lanes::window_cpdf(boundaries, count, highs, lows, bars, cpdf);
}
#endif

}  // namespace kq::mobility_fast
