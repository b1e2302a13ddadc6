// The fast form of reactivity (see simd/window_sweep.h): every slot sums
// its own windows of the third series and of the ranges, newest bar first.
#ifndef KQ_INDS_INDICATORS_REACTIVITY_REACTIVITY_SWEEP_H
#define KQ_INDS_INDICATORS_REACTIVITY_REACTIVITY_SWEEP_H

#include "simd/window_sweep.h"

namespace kq {

// What a sweep reads and writes; plain data, so that the AVX2 and AVX-512 units share
// no code.
struct ReactivityInputs {
    const double* high;
    const double* low;
    const double* third;
    int period;
    double* out;
};

// In reactivity_avx2.cpp: the slots first_slot .. end_slot - 1, at least four.
void sweep_avx2(const ReactivityInputs& inputs, int first_slot, int end_slot);
// In reactivity_avx512.cpp: likewise, at least eight.
void sweep_avx512(const ReactivityInputs& inputs, int first_slot, int end_slot);

namespace {

// Element i of both windows is bar i: the third series is read in place,
// the ranges are staged. The ranges and midpoints are those of the call's
// buffers, worked out again from the same highs and lows by the same
// operations, so the buffers need not be read, nor even filled.
struct ReactivitySweep {
    using FoldA = SumFold;
    using FoldB = SumFold;
    static constexpr Order order = Order::newest_first;

    explicit ReactivitySweep(const ReactivityInputs& inputs)
        : period(inputs.period), high(inputs.high), low(inputs.low), third(inputs.third), out(inputs.out),
          bars(static_cast<double>(inputs.period))
    {
    }

    template <class L> Sources stage(int first_bar, int count)
    {
        stage_elements<L>(count, [&](int i) { L::store(range + i, range_at<L>(first_bar + i)); });
        return {third + first_bar, range};
    }

    // The slot loop of reactivity.cpp, lane by lane.
    template <class L> void finish(int slot, typename L::V third_sum, typename L::V range_sum)
    {
        const typename L::V relative_third = L::div(L::load(third + slot), L::div(third_sum, L::all(bars)));
        const typename L::V midpoint_change = L::sub(midpoint_at<L>(slot), midpoint_at<L>(slot - period));
        const typename L::V share = L::div(range_at<L>(slot), range_sum);
        L::store(out + slot, L::mul(L::div(share, relative_third), midpoint_change));
    }

    template <class L> typename L::V range_at(int bar) { return L::sub(L::load(high + bar), L::load(low + bar)); }
    template <class L> typename L::V midpoint_at(int bar)
    {
        return L::mul(L::add(L::load(high + bar), L::load(low + bar)), L::all(0.5));
    }

    const int period;
    const double* const high;
    const double* const low;
    const double* const third;
    double* const out;
    const double bars;
    double range[staged_capacity];
};

}  // namespace
}  // namespace kq

#endif
