#include "simd/kernel.h"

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
    if (!named) return {fastest_kernel(), "is no kernel (reference, portable, sse2, avx2 or neon)"};
    if (!kernel_runs_here(*named)) return {fastest_kernel(), "does not run on this processor or build"};
    return {*named, nullptr};
}

Kernel chosen_kernel()
{
    // Once per process: the processor does not change, and every call of a
    // run should take the same form.
    static const Kernel chosen = [] {
        const char* setting = std::getenv("KQ_INDS_KERNEL");
        const KernelChoice choice = choose_kernel(setting);
        if (choice.complaint != nullptr)
            std::fprintf(stderr, "kq_inds: KQ_INDS_KERNEL=%s %s; using %s\n", setting, choice.complaint,
                         kernel_name(choice.kernel).data());
        return choice.kernel;
    }();
    return chosen;
}

}  // namespace kq
