// The fast forms of the random walk indices and of reactivity (see
// window_sweep.h). The random walk indices fold each slot's window oldest
// bar first, as their AppendWindows would; reactivity sums newest bar first.
#ifndef KQ_INDS_INDICATORS_RANGE_SWEEPS_H
#define KQ_INDS_INDICATORS_RANGE_SWEEPS_H

#include <cmath>
#include <type_traits>

#include "range.h"
#include "window_sweep.h"

namespace kq {

// What a sweep reads and writes; plain data, so that the AVX2 units share no code.
struct RwiInputs {
    WalkOf walk;
    const double* high;
    const double* low;
    int period;
    double* out;
};

struct ReactivityInputs {
    const double* high;
    const double* low;
    const double* third;
    int period;
    double* out;
};

// In range_avx2.cpp: the slots first_slot .. end_slot - 1, at least four.
void sweep_avx2(const RwiInputs& inputs, int first_slot, int end_slot);
void sweep_avx2(const ReactivityInputs& inputs, int first_slot, int end_slot);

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
