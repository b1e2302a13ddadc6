// What the processor offers the vector kernels; asked once per process, when
// the kernel is chosen (simd/kernel.cpp).
#ifndef KQ_INDS_SIMD_CPU_FEATURES_H
#define KQ_INDS_SIMD_CPU_FEATURES_H

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kq {

// AVX2 usable by this process: the CPU has it and the OS saves the YMM state.
inline bool cpu_has_avx2()
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    int info[4];
    __cpuid(info, 1);
    const bool os_saves_ymm = (info[2] & (1 << 27)) != 0 && (_xgetbv(0) & 0x6) == 0x6;
    if (!os_saves_ymm || (info[2] & (1 << 28)) == 0) return false;
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}

// AVX-512 F and DQ usable by this process: the CPU has both, and the OS
// saves the opmask and all 512 bits of the 32 ZMM registers along with the
// SSE and YMM state (XCR0 bits 1, 2 and 5 to 7). Asked of the processor
// itself rather than the compiler's runtime, whose checks of the OS state
// differ between compilers and versions. x86-64 only: 32-bit builds have no
// AVX-512 kernels (eight vector registers are too few for their folds).
inline bool cpu_has_avx512()
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0xE6) != 0xE6) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_AVX512F) != 0 && (b & bit_AVX512DQ) != 0;
#elif defined(_MSC_VER) && defined(_M_X64)
    int info[4];
    __cpuid(info, 1);
    if ((info[2] & (1 << 27)) == 0 || (_xgetbv(0) & 0xE6) != 0xE6) return false;
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 16)) != 0 && (info[1] & (1 << 17)) != 0;
#else
    return false;
#endif
}

}  // namespace kq

#endif
