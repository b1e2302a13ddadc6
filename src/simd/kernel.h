// The forms that compute a window indicator's values once its checks have
// passed. Every form gives the same bits, NaN sign and payload included; they
// differ only in speed. A process chooses one once; tests and benchmarks may
// name any that runs here.
#ifndef KQ_INDS_SIMD_KERNEL_H
#define KQ_INDS_SIMD_KERNEL_H

#include <optional>
#include <span>
#include <string_view>

#include "simd/cpu_features.h"

// SSE2 is part of every x86-64 processor; 32-bit x86 builds ask for it
// (-msse2, /arch:SSE2), as their arithmetic must not be x87's. WebAssembly
// builds with SIMD128 get the SSE2 intrinsics mapped onto it (-msse2).
#if defined(__x86_64__) || defined(_M_X64) || (defined(__i386__) && defined(__SSE2__)) ||                              \
    (defined(_M_IX86_FP) && _M_IX86_FP >= 2) || (defined(__wasm_simd128__) && defined(__SSE2__))
#define KQ_INDS_SSE2_KERNELS 1
#endif
// NEON is part of every AArch64 processor: no run-time check.
#if defined(__aarch64__) || defined(_M_ARM64)
#define KQ_INDS_NEON_KERNELS 1
#endif

namespace kq {

enum class Kernel {
    reference,  // the windows themselves: fill with at, roll with push, sum in full
    portable,   // many slots at once in plain C++, one lane each
    sse2,       // two slots per register
    avx2,       // four slots per register
    neon,       // two slots per register, on AArch64
    avx512,     // eight slots per register; AVX2 where a window is too short to gain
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
    case Kernel::neon:
#if defined(KQ_INDS_NEON_KERNELS)
        return true;
#else
        return false;
#endif
    case Kernel::avx512:
#if defined(KQ_INDS_AVX512_KERNELS)
        return cpu_has_avx512();
#else
        return false;
#endif
    }
    return false;
}

inline Kernel fastest_kernel()
{
    if (kernel_runs_here(Kernel::neon)) return Kernel::neon;
    if (kernel_runs_here(Kernel::avx512)) return Kernel::avx512;
    if (kernel_runs_here(Kernel::avx2)) return Kernel::avx2;
    if (kernel_runs_here(Kernel::sse2)) return Kernel::sse2;
    return Kernel::portable;
}

// Every kernel, slowest first, whether or not it runs here.
inline std::span<const Kernel> all_kernels()
{
    static constexpr Kernel kernels[] = {Kernel::reference, Kernel::portable, Kernel::sse2,
                                         Kernel::avx2,      Kernel::avx512,   Kernel::neon};
    return kernels;
}

// The name KQ_INDS_KERNEL gives a kernel: "reference", "portable", "sse2", "avx2",
// "avx512", "neon".
std::string_view kernel_name(Kernel kernel);
std::optional<Kernel> kernel_named(std::string_view name);

// What the calls without a kernel of their own run: decided at the first such
// call of the process, from the processor and KQ_INDS_KERNEL. A name that is
// unknown, or a kernel that does not run here, is reported on stderr and the
// fastest is used instead.
Kernel chosen_kernel();

// The same choice from a given setting (nullptr: none), and what it says on
// stderr, if anything; for tests.
struct KernelChoice {
    Kernel kernel;
    const char* complaint;  // nullptr when the setting is honoured or absent
};
KernelChoice choose_kernel(const char* setting);

}  // namespace kq

#endif
