// Built with -mavx2 -mno-fma and called only when the processor has
// AVX2: everything it compiles has internal linkage but this entry point.
#include "indicators/cmo/cmo_sweep.h"

namespace kq {

void sweep_avx2(const CmoInputs& inputs, int first_slot, int end_slot)
{
    CmoSweep sweep(inputs);
    sweep_slots<Avx2Lanes>(sweep, first_slot, end_slot);
}

}  // namespace kq
