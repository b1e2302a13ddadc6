// Built with -mavx2 -mno-fma and called only when the processor has
// AVX2: everything it compiles has internal linkage but this entry point.
#include "indicators/demark/demark_sweep.h"

namespace kq {

void sweep_avx2(const DemarkInputs& inputs, int first_slot, int end_slot)
{
    DemarkSweep sweep(inputs);
    sweep_slots<Avx2Lanes>(sweep, first_slot, end_slot);
}

}  // namespace kq
