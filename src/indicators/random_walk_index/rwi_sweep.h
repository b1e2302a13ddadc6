// The fast forms of the random walk indices (see simd/window_sweep.h): each
// slot folds its window oldest bar first, as its AppendWindows would.
#ifndef KQ_INDS_INDICATORS_RANDOM_WALK_INDEX_RWI_SWEEP_H
#define KQ_INDS_INDICATORS_RANDOM_WALK_INDEX_RWI_SWEEP_H

#include <cmath>
#include <type_traits>

#include "indicators/random_walk_index/random_walk_index.h"
#include "simd/window_sweep.h"

namespace kq {

// What a sweep reads and writes; plain data, so that the AVX2 and AVX-512 units share
// no code.
struct RwiInputs {
    WalkOf walk;
    const double* high;
    const double* low;
    int period;
    double* out;
};

// In rwi_avx2.cpp: the slots first_slot .. end_slot - 1, at least four.
void sweep_avx2(const RwiInputs& inputs, int first_slot, int end_slot);
// In rwi_avx512.cpp: likewise, at least eight.
void sweep_avx512(const RwiInputs& inputs, int first_slot, int end_slot);

namespace {

// Element i of both windows is bar i: the extreme window reads the series
// in place, the range window's differences are staged.
template <WalkOf walk> struct RwiSweep {
    static constexpr bool of_highs = walk == WalkOf::highs;
    using FoldA = typename std::conditional<of_highs, LowestFold, HighestFold>::type;
    using FoldB = SumFold;
    static constexpr Order order = Order::oldest_first;

    explicit RwiSweep(const RwiInputs& inputs)
        : period(inputs.period), high(inputs.high), low(inputs.low), out(inputs.out),
          bars(static_cast<double>(inputs.period)), root_bars(std::sqrt(bars))
    {
    }

    template <class L> Sources stage(int first_bar, int count)
    {
        stage_elements<L>(count, [&](int i) {
            const int bar = first_bar + i;
            L::store(range + i, L::sub(L::load(high + bar), L::load(low + bar)));
        });
        return {(of_highs ? low : high) + first_bar, range};
    }

    // value_at in random_walk_index.cpp, lane by lane.
    template <class L> void finish(int slot, typename L::V extreme, typename L::V range_sum)
    {
        const typename L::V divisor = L::mul(L::div(range_sum, L::all(bars)), L::all(root_bars));
        const typename L::V distance =
            of_highs ? L::sub(L::load(high + slot), extreme) : L::sub(extreme, L::load(low + slot));
        L::store(out + slot, L::div(distance, divisor));
    }

    const int period;
    const double* const high;
    const double* const low;
    double* const out;
    const double bars;
    const double root_bars;
    double range[staged_capacity];
};

}  // namespace
}  // namespace kq

#endif
