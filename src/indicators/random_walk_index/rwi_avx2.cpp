// Built with -mavx2 -mno-fma and called only when the processor has
// AVX2: everything it compiles has internal linkage but this entry point.
#include "indicators/random_walk_index/rwi_sweep.h"

namespace kq {

void sweep_avx2(const RwiInputs& inputs, int first_slot, int end_slot)
{
    if (inputs.walk == WalkOf::highs) {
        RwiSweep<WalkOf::highs> sweep(inputs);
        sweep_slots<Avx2Lanes>(sweep, first_slot, end_slot);
    }
    else {
        RwiSweep<WalkOf::lows> sweep(inputs);
        sweep_slots<Avx2Lanes>(sweep, first_slot, end_slot);
    }
}

}  // namespace kq
