// Built with -mavx512f -mavx512dq and called only when the processor has AVX-512 F
// and DQ: everything it compiles has internal linkage but this entry point.
#include "indicators/demark/demark_sweep.h"

namespace kq {

void sweep_avx512(const DemarkInputs& inputs, int first_slot, int end_slot)
{
    DemarkSweep sweep(inputs);
    sweep_slots<Avx512Lanes>(sweep, first_slot, end_slot);
}

}  // namespace kq
