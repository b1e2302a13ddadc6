// Lanes: one double per output slot, as many slots per register as the
// instruction set holds. Every operation acts on each lane alone and is the
// exact IEEE operation the straightforward code performs on one double, so a
// lane's result is bit for bit that code's result.
//
// Everything here has internal linkage: the AVX2 and AVX-512 kernels are
// compiled from these same headers with -mavx2 or -mavx512f -mavx512dq, and
// no inline function of theirs may be merged with a baseline copy at link
// time.
#ifndef KQ_INDS_SIMD_LANES_H
#define KQ_INDS_SIMD_LANES_H

#include <cmath>
#include <cstdint>

#include "core/in_order.h"
#include "simd/kernel.h"

#if defined(KQ_INDS_SSE2_KERNELS)
#include <immintrin.h>
#endif
#if defined(KQ_INDS_NEON_KERNELS)
#include <arm_neon.h>
#endif

// add and mul of an x86 lane set: the instructions as written where operand
// order matters, else the plain expressions of a and b.
#if defined(KQ_INDS_IN_ORDER)
#define KQ_INDS_ADD_MUL(add_instruction, mul_instruction, add_expression, mul_expression)                              \
    static V add(V a, V b)                                                                                             \
    {                                                                                                                  \
        KQ_INDS_IN_ORDER(add_instruction, a, b);                                                                       \
        return a;                                                                                                      \
    }                                                                                                                  \
    static V mul(V a, V b)                                                                                             \
    {                                                                                                                  \
        KQ_INDS_IN_ORDER(mul_instruction, a, b);                                                                       \
        return a;                                                                                                      \
    }
#else
#define KQ_INDS_ADD_MUL(add_instruction, mul_instruction, add_expression, mul_expression)                              \
    static V add(V a, V b) { return add_expression; }                                                                  \
    static V mul(V a, V b) { return mul_expression; }
#endif

// Before a fold over a block of registers: unrolled at once, the loop that
// zeroes the block is not turned into a call to memset, which would keep
// the whole block in memory instead of registers.
#define KQ_INDS_EACH_REGISTER _Pragma("GCC unroll 16")

namespace kq {
namespace {

// The comparisons are the ordered ones of C++: false whenever a NaN takes part.
struct ScalarLanes {
    using V = double;
    static constexpr int width = 1;
    static constexpr int block = 4;  // registers per fold: enough chains to hide the adder's latency

    static V load(const double* from) { return *from; }
    static void store(double* to, V v) { *to = v; }
    static V all(double x) { return x; }
    static V add(V a, V b) { return in_order_add(a, b); }
    static V mul(V a, V b) { return in_order_mul(a, b); }
    static V sub(V a, V b) { return a - b; }
    static V div(V a, V b) { return a / b; }

    // a > 0 ? a : +0.0
    static V above_zero_or_zero(V a) { return a > 0.0 ? a : 0.0; }
    // a > 0 ? +0.0 : |a|
    static V size_unless_above_zero(V a) { return a > 0.0 ? 0.0 : std::fabs(a); }
    // a >= 0 ? +0.0 : |a|
    static V size_unless_at_least_zero(V a) { return a >= 0.0 ? 0.0 : std::fabs(a); }

    // running > next ? next : running
    static V lower(V running, V next) { return running > next ? next : running; }
    // running >= next ? running : next
    static V higher(V running, V next) { return running >= next ? running : next; }

    // Masks for the Mobility Oscillator's shares: one flag per lane.
    using M = bool;
    static M at_or_above(V a, V b) { return a >= b; }
    static M above(V a, V b) { return a > b; }
    static M not_below(V a, V b) { return !(a < b); }
    static M not_at_or_above(V a, V b) { return !(a >= b); }
    static M none() { return false; }
    static M either(M a, M b) { return a || b; }
    static M and_not(M a, M b) { return a && !b; }
    static V ones_where(M m) { return m ? 1.0 : 0.0; }
    static V select(M m, V a, V b) { return m ? a : b; }
    static bool any(M m) { return m; }
    // The one lane is the first.
    static M first_lane_from(M, M first) { return first; }
};

#if defined(KQ_INDS_SSE2_KERNELS)
struct Sse2Lanes {
    using V = __m128d;
    static constexpr int width = 2;
    static constexpr int block = 4;

    static V load(const double* from) { return _mm_loadu_pd(from); }
    static void store(double* to, V v) { _mm_storeu_pd(to, v); }
    static V all(double x) { return _mm_set1_pd(x); }
    KQ_INDS_ADD_MUL("addpd", "mulpd", _mm_add_pd(a, b), _mm_mul_pd(a, b))
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }

    // Clearing the sign bit is fabs, NaN included.
    static V size(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    static V above_zero_or_zero(V a) { return _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), a); }
    static V size_unless_above_zero(V a) { return _mm_andnot_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), size(a)); }
    static V size_unless_at_least_zero(V a) { return _mm_andnot_pd(_mm_cmpge_pd(a, _mm_setzero_pd()), size(a)); }

    // minpd gives its first operand only when it is below the second; ties
    // (+0.0 against -0.0 too) and NaNs give the second, the running value.
    static V lower(V running, V next) { return _mm_min_pd(next, running); }
    // maxpd would take `next` on a tie; the ordered >= keeps the running value.
    static V higher(V running, V next)
    {
        const V keep = _mm_cmpge_pd(running, next);
        return _mm_or_pd(_mm_and_pd(keep, running), _mm_andnot_pd(keep, next));
    }

    // Masks are all-ones lanes. The ordered comparisons are false on NaN;
    // `not_below` (not less than) and `not_at_or_above` are true on it.
    using M = __m128d;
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
#endif

// Only the translation units compiled for AVX2 see these.
#if defined(__AVX2__)
struct Avx2Lanes {
    using V = __m256d;
    static constexpr int width = 4;
    // Three, not four: the folds then keep every register they need.
    static constexpr int block = 3;

    static V load(const double* from) { return _mm256_loadu_pd(from); }
    static void store(double* to, V v) { _mm256_storeu_pd(to, v); }
    static V all(double x) { return _mm256_set1_pd(x); }
    KQ_INDS_ADD_MUL("addpd", "mulpd", _mm256_add_pd(a, b), _mm256_mul_pd(a, b))
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }

    static V size(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    static V above_zero_or_zero(V a) { return _mm256_and_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OQ), a); }
    static V size_unless_above_zero(V a)
    {
        return _mm256_andnot_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OQ), size(a));
    }
    static V size_unless_at_least_zero(V a)
    {
        return _mm256_andnot_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GE_OQ), size(a));
    }

    static V lower(V running, V next) { return _mm256_min_pd(next, running); }
    static V higher(V running, V next)
    {
        return _mm256_blendv_pd(next, running, _mm256_cmp_pd(running, next, _CMP_GE_OQ));
    }

    using M = __m256d;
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
#endif

// Only the translation units compiled for AVX-512 F and DQ see these. The
// window sweeps' operations only: the Mobility Oscillator's one AVX-512
// unit folds with AVX2 lanes and intrinsics of its own.
#if defined(__AVX512F__) && defined(__AVX512DQ__)
struct Avx512Lanes {
    using V = __m512d;
    static constexpr int width = 8;
    // Four registers a fold: with the loads of both windows, still within
    // the 32 registers.
    static constexpr int block = 4;

    static V load(const double* from) { return _mm512_loadu_pd(from); }
    static void store(double* to, V v) { _mm512_storeu_pd(to, v); }
    static V all(double x) { return _mm512_set1_pd(x); }
#if defined(KQ_INDS_IN_ORDER)
    // As KQ_INDS_IN_ORDER, but "v": any of the 32 registers, not the first 16.
    static V add(V a, V b)
    {
        asm("vaddpd %2, %1, %0" : "=v"(a) : "v"(a), "v"(b));
        return a;
    }
    static V mul(V a, V b)
    {
        asm("vmulpd %2, %1, %0" : "=v"(a) : "v"(a), "v"(b));
        return a;
    }
#else
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
#endif
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }

    // Comparisons give opmasks; a lane the mask leaves out is +0.0. The
    // unordered "not greater" and "not at least" are true on NaN, where
    // the ordered ones are false.
    static V size(V a) { return _mm512_andnot_pd(_mm512_set1_pd(-0.0), a); }
    static V above_zero_or_zero(V a)
    {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_GT_OQ), a);
    }
    static V size_unless_above_zero(V a)
    {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_NGT_UQ), size(a));
    }
    static V size_unless_at_least_zero(V a)
    {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_NGE_UQ), size(a));
    }

    // vminpd as minpd: the second operand, the running value, on ties and
    // NaNs. Masked with every lane, as GCC 12 warns of the unmasked form's
    // undefined pass-through operand.
    static V lower(V running, V next) { return _mm512_maskz_min_pd(0xFF, next, running); }
    static V higher(V running, V next)
    {
        return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(running, next, _CMP_GE_OQ), next, running);
    }
};
#endif

#if defined(KQ_INDS_NEON_KERNELS)
// AArch64's own vector registers; the same operations, lane by lane, as the
// plain code's instructions (fadd, fcmp, ...) on one double.
struct NeonLanes {
    using V = float64x2_t;
    static constexpr int width = 2;
    static constexpr int block = 4;

    static V load(const double* from) { return vld1q_f64(from); }
    static void store(double* to, V v) { vst1q_f64(to, v); }
    static V all(double x) { return vdupq_n_f64(x); }
#if defined(KQ_INDS_IN_ORDER_A64)
    static V add(V a, V b)
    {
        KQ_INDS_IN_ORDER_A64("fadd %0.2d, %1.2d, %2.2d", a, b);
        return a;
    }
    static V mul(V a, V b)
    {
        KQ_INDS_IN_ORDER_A64("fmul %0.2d, %1.2d, %2.2d", a, b);
        return a;
    }
#else
    static V add(V a, V b) { return vaddq_f64(a, b); }
    static V mul(V a, V b) { return vmulq_f64(a, b); }
#endif
    static V sub(V a, V b) { return vsubq_f64(a, b); }
    static V div(V a, V b) { return vdivq_f64(a, b); }

    // Masks are all-ones lanes; the comparisons are the ordered ones, false
    // on NaN, as in C++.
    using M = uint64x2_t;
    static V bits(M m) { return vreinterpretq_f64_u64(m); }
    static M as_mask(V v) { return vreinterpretq_u64_f64(v); }
    static M not_mask(M m) { return veorq_u64(m, vdupq_n_u64(~std::uint64_t{0})); }

    // fabs clears the sign bit and leaves a NaN as it is, like std::fabs.
    static V size(V a) { return vabsq_f64(a); }
    static V above_zero_or_zero(V a) { return bits(vandq_u64(vcgtq_f64(a, vdupq_n_f64(0.0)), as_mask(a))); }
    static V size_unless_above_zero(V a) { return bits(vbicq_u64(as_mask(size(a)), vcgtq_f64(a, vdupq_n_f64(0.0)))); }
    static V size_unless_at_least_zero(V a)
    {
        return bits(vbicq_u64(as_mask(size(a)), vcgeq_f64(a, vdupq_n_f64(0.0))));
    }

    // Selections from comparisons, not FMIN or FMAX: those give the NaN of
    // either operand (FMINNM and FMAXNM the number) and put -0.0 below +0.0,
    // where the windows keep the running value on NaNs and ties.
    static V lower(V running, V next) { return vbslq_f64(vcgtq_f64(running, next), next, running); }
    static V higher(V running, V next) { return vbslq_f64(vcgeq_f64(running, next), running, next); }

    static M at_or_above(V a, V b) { return vcgeq_f64(a, b); }
    static M above(V a, V b) { return vcgtq_f64(a, b); }
    static M not_below(V a, V b) { return not_mask(vcltq_f64(a, b)); }
    static M not_at_or_above(V a, V b) { return not_mask(vcgeq_f64(a, b)); }
    static M none() { return vdupq_n_u64(0); }
    static M either(M a, M b) { return vorrq_u64(a, b); }
    static M and_not(M a, M b) { return vbicq_u64(a, b); }
    static V ones_where(M m) { return bits(vandq_u64(m, as_mask(vdupq_n_f64(1.0)))); }
    static V select(M m, V a, V b) { return vbslq_f64(m, a, b); }
    static bool any(M m) { return (vgetq_lane_u64(m, 0) | vgetq_lane_u64(m, 1)) != 0; }
    static M first_lane_from(M rest, M first) { return vcopyq_laneq_u64(rest, 0, first, 0); }
};
#endif

}  // namespace
}  // namespace kq

#endif
