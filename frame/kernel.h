// The forms that compute a window indicator's values once its checks have
// passed. Every form gives the same bits; they differ only in speed. The
// exports take the fastest one at each call; tests and benchmarks name one.
#ifndef KQ_INDS_FRAME_KERNEL_H
#define KQ_INDS_FRAME_KERNEL_H

#include "cpu_features.h"

// SSE2 is part of every x86-64 processor; 32-bit x86 builds ask for it
// (-msse2, /arch:SSE2), as their arithmetic must not be x87's. WebAssembly
// builds with SIMD128 get the SSE2 intrinsics mapped onto it (-msse2).
#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE2__)) ||                              \
    (defined(_M_IX86_FP) && _M_IX86_FP >= 2) || (defined(__wasm_simd128__) && defined(__SSE2__))
#define KQ_INDS_SSE2_KERNELS 1
#endif

namespace kq {

enum class Kernel {
    reference,  // the windows themselves: fill with at, roll with push, sum in full
    portable,   // many slots at once in plain C++, one lane each
    sse2,       // two slots per register
    avx2,       // four slots per register
};

// Whether this build has `kernel` and this processor can run it.
inline bool kernel_runs_here(Kernel kernel)
{
    switch (kernel) {
    case Kernel::reference:
    case Kernel::portable:
        return true;
    case Kernel::sse2:
#if defined(KQ_INDS_SSE2_KERNELS)
        return true;
#else
        return false;
#endif
    case Kernel::avx2:
#if defined(KQ_INDS_AVX2_KERNELS)
        return cpu_has_avx2();
#else
        return false;
#endif
    }
    return false;
}

inline Kernel fastest_kernel()
{
    if (kernel_runs_here(Kernel::avx2)) return Kernel::avx2;
    if (kernel_runs_here(Kernel::sse2)) return Kernel::sse2;
    return Kernel::portable;
}

}  // namespace kq

#endif
