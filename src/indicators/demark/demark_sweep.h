// The fast form of the DeMark oscillator (see simd/window_sweep.h): each
// tile's moves are split into rises of the highs and falls of the lows once,
// and every slot sums its own window of them, oldest move first, as its two
// AppendWindows would.
#ifndef KQ_INDS_INDICATORS_DEMARK_DEMARK_SWEEP_H
#define KQ_INDS_INDICATORS_DEMARK_DEMARK_SWEEP_H

#include "simd/window_sweep.h"

namespace kq {

// What a sweep reads and writes; plain data, so that the AVX2 and AVX-512 units share
// no code.
struct DemarkInputs {
    const double* high;
    const double* low;
    int period;
    double* out;
};

// In demark_avx2.cpp: the slots first_slot .. end_slot - 1, at least four.
void sweep_avx2(const DemarkInputs& inputs, int first_slot, int end_slot);
// In demark_avx512.cpp: likewise, at least eight.
void sweep_avx512(const DemarkInputs& inputs, int first_slot, int end_slot);

namespace {

struct DemarkSweep {
    using FoldA = SumFold;
    using FoldB = SumFold;
    static constexpr Order order = Order::oldest_first;

    explicit DemarkSweep(const DemarkInputs& inputs)
        : period(inputs.period), high(inputs.high), low(inputs.low), out(inputs.out)
    {
    }

    // A NaN high difference is no rise, a NaN low difference a NaN fall.
    template <class L> Sources stage(int first_move, int count)
    {
        stage_elements<L>(count, [&](int i) {
            const int bar = first_move + i;
            const typename L::V high_move = L::sub(L::load(high + bar), L::load(high + bar - 1));
            const typename L::V low_move = L::sub(L::load(low + bar), L::load(low + bar - 1));
            L::store(up + i, L::above_zero_or_zero(high_move));
            L::store(down + i, L::size_unless_above_zero(low_move));
        });
        return {up, down};
    }

    // The quotient before the scaling, as in demark.cpp.
    template <class L> void finish(int slot, typename L::V up_sum, typename L::V down_sum)
    {
        L::store(out + slot, L::mul(L::div(up_sum, L::add(down_sum, up_sum)), L::all(100.0)));
    }

    const int period;
    const double* const high;
    const double* const low;
    double* const out;
    double up[staged_capacity];
    double down[staged_capacity];
};

}  // namespace
}  // namespace kq

#endif
