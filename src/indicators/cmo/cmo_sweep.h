// The fast form of the CMO (see simd/window_sweep.h): each tile's moves are
// split into their up and down parts once, by the CMO's own rule, and every
// slot sums its own window of them, oldest move first, as its two
// AppendWindows would.
#ifndef KQ_INDS_INDICATORS_CMO_CMO_SWEEP_H
#define KQ_INDS_INDICATORS_CMO_CMO_SWEEP_H

#include "simd/window_sweep.h"

namespace kq {

// What a sweep reads and writes; plain data, so that the AVX2 and AVX-512 units share
// no code.
struct CmoInputs {
    const double* series;
    int period;
    double* out;
};

// In cmo_avx2.cpp: the slots first_slot .. end_slot - 1, at least four.
void sweep_avx2(const CmoInputs& inputs, int first_slot, int end_slot);
// In cmo_avx512.cpp: likewise, at least eight.
void sweep_avx512(const CmoInputs& inputs, int first_slot, int end_slot);

namespace {

// Element m of both windows is the move of bar m.
struct CmoSweep {
    using FoldA = SumFold;
    using FoldB = SumFold;
    static constexpr Order order = Order::oldest_first;

    explicit CmoSweep(const CmoInputs& inputs) : period(inputs.period), series(inputs.series), out(inputs.out) {}

    // A NaN move is a NaN fall, as split_move in cmo.cpp has it.
    template <class L> Sources stage(int first_move, int count)
    {
        stage_elements<L>(count, [&](int i) {
            const int bar = first_move + i;
            const typename L::V move = L::sub(L::load(series + bar), L::load(series + bar - 1));
            L::store(up + i, L::above_zero_or_zero(move));
            L::store(down + i, L::size_unless_at_least_zero(move));
        });
        return {up, down};
    }

    // cmo_value, lane by lane.
    template <class L> void finish(int slot, typename L::V up_sum, typename L::V down_sum)
    {
        const typename L::V quotient = L::div(L::sub(up_sum, down_sum), L::add(down_sum, up_sum));
        L::store(out + slot, L::mul(quotient, L::all(100.0)));
    }

    const int period;
    const double* const series;
    double* const out;
    double up[staged_capacity];
    double down[staged_capacity];
};

}  // namespace
}  // namespace kq

#endif
