// The fast kernels a test can set against the reference on this machine.
#ifndef KQ_INDS_TESTS_KERNELS_HERE_H
#define KQ_INDS_TESTS_KERNELS_HERE_H

#include <vector>

#include "simd/kernel.h"

namespace kq::test {

// The kernel's name as a C string, for test names and messages.
inline const char* kernel_label(Kernel kernel) { return kernel_name(kernel).data(); }

// Every fast kernel this build and processor run; AVX2 and AVX-512 only on a
// processor with them.
inline std::vector<Kernel> fast_kernels_here()
{
    std::vector<Kernel> kernels;
    for (const Kernel kernel : {Kernel::portable, Kernel::sse2, Kernel::avx2, Kernel::avx512, Kernel::neon})
        if (kernel_runs_here(kernel)) kernels.push_back(kernel);
    return kernels;
}

}  // namespace kq::test

#endif
