// Additions and products whose operands stay in the order written. Where
// both operands are NaN, x86 gives the first one, and the two signs of NaN
// both arise (0/0 gives -NaN); a compiler may swap the operands of + and *,
// so on x86 these run as written, the first operand the instruction's first
// source. Elsewhere they are the plain expressions.
//
// Internal linkage only: the AVX2 units include this too, and no inline
// function of theirs may be merged with a baseline copy at link time.
#ifndef KQ_INDS_SIMD_IN_ORDER_H
#define KQ_INDS_SIMD_IN_ORDER_H

#include "simd/kernel.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(KQ_INDS_SSE2_KERNELS) &&                                      \
    (defined(__x86_64__) || defined(__i386__))
#define KQ_INDS_OPERANDS_AS_WRITTEN 1
// a = a <instruction> b, with a the first source.
#if defined(__AVX__)
#define KQ_INDS_IN_ORDER(instruction, a, b) asm("v" instruction " %2, %1, %0" : "=x"(a) : "x"(a), "x"(b))
#else
#define KQ_INDS_IN_ORDER(instruction, a, b) asm(instruction " %1, %0" : "+x"(a) : "x"(b))
#endif
#endif

namespace kq {
namespace {

// a x b, with a's NaN kept where both are NaN.
[[maybe_unused]] inline double in_order_mul(double a, double b)
{
#if defined(KQ_INDS_OPERANDS_AS_WRITTEN)
    KQ_INDS_IN_ORDER("mulsd", a, b);
    return a;
#else
    return a * b;
#endif
}

}  // namespace
}  // namespace kq

#endif
