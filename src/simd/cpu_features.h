// What the processor offers the vector kernels; asked once per process, when
// the kernel is chosen (simd/kernel.cpp).
#ifndef KQ_INDS_SIMD_CPU_FEATURES_H
#define KQ_INDS_SIMD_CPU_FEATURES_H

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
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

}  // namespace kq

#endif
