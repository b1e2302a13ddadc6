// Random walk index of the highs and of the lows: how far the bar reaches
// beyond the window's opposite extreme, against the average range of the
// window's bars scaled by the square root of their number.
#include <cmath>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/no_value.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/random_walk_index/rwi_sweep.h"

namespace kq {

namespace {

struct Messages {
    const char* zero;
    const char* too_large;
    const char* extreme_storage;
    const char* range_storage;
};

// Both indices name their extreme window "Low Array", whatever it holds.
constexpr Messages rwihi_messages{
    "RWIHI::Passed in Array Size OR CMO Period is Zero",
    "RWIHI::Period is too large for array size",
    "RWIHI::Low Array Memory Allocation Failure",
    "RWIHI::High Low Diff Array Memory Allocation Failure",
};

constexpr Messages rwilo_messages{
    "RWILO::Passed in Array Size OR CMO Period is Zero",
    "RWILO::Period is too large for array size",
    "RWILO::Low Array Memory Allocation Failure",
    "RWILO::High Low Diff Array Memory Allocation Failure",
};

}  // namespace

Status random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out)
{
    return random_walk_index(walk, high, low, size, period, out, chosen_kernel());
}

Status random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out,
                         Kernel kernel)
{
    const bool of_highs = walk == WalkOf::highs;
    const Messages& says = of_highs ? rwihi_messages : rwilo_messages;
    const double* extreme_series = of_highs ? low : high;

    // Created before any check, from `period` as passed; only the
    // straightforward form below asks for their storage.
    AppendWindow extreme_window(period, deferred);
    AppendWindow range_window(period, deferred);
    const bool windows_used = kernel == Kernel::reference;

    if (Status refusal = first_refusal({
            {size == 0 || period == 0, says.zero},
            {period >= size, says.too_large},
            {storage_of(extreme_window, windows_used), says.extreme_storage},
            {storage_of(range_window, windows_used), says.range_storage},
        });
        !refusal)
        return refusal;

    // The windows below are the straightforward form, and the reference every
    // faster kernel is tested against bit for bit.
    if (kernel != Kernel::reference) {
        for (int bar = 0; bar < period - 1; ++bar) out[bar] = NO_VALUE;
        const RwiInputs inputs{walk, high, low, period, out};
        if (of_highs)
            sweep_with<RwiSweep<WalkOf::highs>>(kernel, inputs, period - 1, size);
        else
            sweep_with<RwiSweep<WalkOf::lows>>(kernel, inputs, period - 1, size);
        return Status();
    }

    const double bars = static_cast<double>(period);
    const double root_bars = std::sqrt(bars);

    // The average range is scaled after the division, and the distance is
    // formed before it is divided: each order gives its own last bit.
    const auto value_at = [&](int bar) {
        const double extreme = of_highs ? extreme_window.lowest() : extreme_window.highest();
        const double range_sum = range_window.sum();
        const double divisor = (range_sum / bars) * root_bars;
        const double distance = of_highs ? high[bar] - extreme : extreme - low[bar];
        return distance / divisor;
    };

    for (int bar = 0; bar < period; ++bar) {
        extreme_window.at(bar + 1) = extreme_series[bar];
        range_window.at(bar + 1) = high[bar] - low[bar];
        if (bar < period - 1) out[bar] = NO_VALUE;
    }
    out[period - 1] = value_at(period - 1);

    for (int bar = period; bar < size; ++bar) {
        extreme_window.push(extreme_series[bar]);
        range_window.push(high[bar] - low[bar]);
        out[bar] = value_at(bar);
    }
    return Status();
}

}  // namespace kq
