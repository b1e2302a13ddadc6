// Additions and products whose operands stay in the order written.
//
// Where both operands are NaN the result is one of them, quieted, and which
// one the processor takes depends on the order:
//   x86 (SSE2, AVX): the first source, signalling or not;
//   AArch64 (default-NaN mode off, as every OS sets it): the first
//     signalling NaN, else the first quiet one.
// A NaN that arithmetic creates (0/0, inf - inf) is the processor's default
// NaN: negative on x86, positive on AArch64.
//
// + and * commute as numbers, so a compiler may swap their operands, and
// GCC and clang both do, each in places of its own. GCC and clang builds for
// x86 and AArch64 therefore run them as written, through asm, the first
// operand the instruction's first source; elsewhere they are the plain
// expressions. A subtraction or a division keeps its order anyway.
//
// Here in core, as the containers' sums need them too. Internal linkage
// only: the AVX2 units include this, and no inline function of theirs may be
// merged with a baseline copy at link time.
#ifndef KQ_INDS_CORE_IN_ORDER_H
#define KQ_INDS_CORE_IN_ORDER_H

// 32-bit x86 builds have SSE2 arithmetic (never x87's), so always an xmm register.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define KQ_INDS_OPERANDS_AS_WRITTEN 1
// a = a <instruction> b, with a the first source.
#if defined(__AVX__)
#define KQ_INDS_IN_ORDER_AS(instruction, a, b, b_in) asm("v" instruction " %2, %1, %0" : "=x"(a) : "x"(a), b_in(b))
#else
#define KQ_INDS_IN_ORDER_AS(instruction, a, b, b_in) asm(instruction " %1, %0" : "+x"(a) : b_in(b))
#endif
#define KQ_INDS_IN_ORDER(instruction, a, b) KQ_INDS_IN_ORDER_AS(instruction, a, b, "x")
// A scalar's second operand may come straight from memory, as the plain
// expression's would (a packed one may not: SSE wants it aligned). Not for
// clang, which then stores a value in a register only to read it back; nor
// under AddressSanitizer, which checks no read inside an asm.
#if defined(__clang__) || defined(__SANITIZE_ADDRESS__)
#define KQ_INDS_IN_ORDER_SCALAR(instruction, a, b) KQ_INDS_IN_ORDER_AS(instruction, a, b, "x")
#else
#define KQ_INDS_IN_ORDER_SCALAR(instruction, a, b) KQ_INDS_IN_ORDER_AS(instruction, a, b, "xm")
#endif
#define KQ_INDS_IN_ORDER_ADD(a, b) KQ_INDS_IN_ORDER_SCALAR("addsd", a, b)
#define KQ_INDS_IN_ORDER_MUL(a, b) KQ_INDS_IN_ORDER_SCALAR("mulsd", a, b)
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
#define KQ_INDS_OPERANDS_AS_WRITTEN 1
// a = a <operation> b: the operation's text names a as operand 1, b as 2.
#define KQ_INDS_IN_ORDER_A64(operation, a, b) asm(operation : "=w"(a) : "w"(a), "w"(b))
#define KQ_INDS_IN_ORDER_ADD(a, b) KQ_INDS_IN_ORDER_A64("fadd %d0, %d1, %d2", a, b)
#define KQ_INDS_IN_ORDER_MUL(a, b) KQ_INDS_IN_ORDER_A64("fmul %d0, %d1, %d2", a, b)
#endif

namespace kq {
namespace {

// a + b, with a's NaN kept where both are NaN (by the rules above).
[[maybe_unused]] inline double in_order_add(double a, double b)
{
#if defined(KQ_INDS_OPERANDS_AS_WRITTEN)
    KQ_INDS_IN_ORDER_ADD(a, b);
    return a;
#else
    return a + b;
#endif
}

// a x b, likewise.
[[maybe_unused]] inline double in_order_mul(double a, double b)
{
#if defined(KQ_INDS_OPERANDS_AS_WRITTEN)
    KQ_INDS_IN_ORDER_MUL(a, b);
    return a;
#else
    return a * b;
#endif
}

}  // namespace
}  // namespace kq

#endif
