#include "simd/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kq {

std::string_view kernel_name(Kernel kernel)
{
    switch (kernel) {
    case Kernel::reference:
        return "reference";
    case Kernel::portable:
        return "portable";
    case Kernel::sse2:
        return "sse2";
    case Kernel::avx2:
        return "avx2";
    case Kernel::neon:
        return "neon";
    case Kernel::avx512:
        return "avx512";
    }
    return "unknown";
}

std::optional<Kernel> kernel_named(std::string_view name)
{
    for (const Kernel kernel : all_kernels())
        if (kernel_name(kernel) == name) return kernel;
    return std::nullopt;
}

KernelChoice choose_kernel(const char* setting)
{
    if (setting == nullptr || *setting == '\0') return {fastest_kernel(), nullptr};
    const std::optional<Kernel> named = kernel_named(setting);
    if (!named) return {fastest_kernel(), "is no kernel (reference, portable, sse2, avx2, avx512 or neon)"};
    if (!kernel_runs_here(*named)) return {fastest_kernel(), "does not run on this processor or build"};
    return {*named, nullptr};
}

Kernel chosen_kernel()
{
    // Once per process: the processor does not change, and every call of a
    // run should take the same form. An atomic rather than a function-local
    // static, whose guard would bring the C++ runtime's locks (and on 32-bit
    // MinGW a semaphore never closed) into the DLL: threads that race here
    // all work out the same kernel.
    static std::atomic<int> chosen{-1};
    const int known = chosen.load(std::memory_order_acquire);
    if (known >= 0) return static_cast<Kernel>(known);
    const char* setting = std::getenv("KQ_INDS_KERNEL");
    const KernelChoice choice = choose_kernel(setting);
    int unset = -1;
    if (chosen.compare_exchange_strong(unset, static_cast<int>(choice.kernel), std::memory_order_acq_rel) &&
        choice.complaint != nullptr)
        std::fprintf(stderr, "kq_inds: KQ_INDS_KERNEL=%s %s; using %s\n", setting, choice.complaint,
                     kernel_name(choice.kernel).data());
    return choice.kernel;
}

}  // namespace kq
