// DeMark oscillator: how far the highs rose against how far the lows fell,
// over a fixed number of one-bar moves.
#include <cmath>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/in_order.h"
#include "core/no_value.h"
#include "indicators/cmo/cmo_value.h"
#include "indicators/demark/demark.h"
#include "indicators/demark/demark_sweep.h"

namespace kq {

namespace {

// The up part comes from the highs and the down part from the lows. A NaN
// high difference is no rise; a NaN low difference is a NaN fall, so every
// window holding it is NaN.
MoveParts split_bar(double high_move, double low_move)
{
    return {high_move > 0.0 ? high_move : 0.0, low_move > 0.0 ? 0.0 : std::fabs(low_move)};
}

MoveParts bar_move(const double* high, const double* low, int bar)
{
    return split_bar(high[bar] - high[bar - 1], low[bar] - low[bar - 1]);
}

// The quotient before the scaling, so that a window of rises only gives exactly 100.
double demark_value(double up_sum, double down_sum) { return (up_sum / in_order_add(down_sum, up_sum)) * 100.0; }

}  // namespace

Status demark(const double* high, const double* low, int size, int period, double* out)
{
    return demark(high, low, size, period, out, chosen_kernel());
}

Status demark(const double* high, const double* low, int size, int period, double* out, Kernel kernel)
{
    // Created before any check, from `period` as passed; only the
    // straightforward form below asks for their storage.
    AppendWindow up_window(period, deferred);
    AppendWindow down_window(period, deferred);
    const bool windows_used = kernel == Kernel::reference;

    if (Status refusal = first_refusal({
            {size == 0 || period == 0, "TDREI::Passed in Array Size OR CMO Period is Zero"},
            {period >= size, "TDREI::Period is too large for array size"},
            {storage_of(up_window, windows_used), "TDREI::High Array Memory Allocation Failure"},
            {storage_of(down_window, windows_used), "TDREI::Low Array Memory Allocation Failure"},
        });
        !refusal)
        return refusal;

    // The windows below are the straightforward form, and the reference every
    // faster kernel is tested against bit for bit.
    if (kernel != Kernel::reference) {
        for (int bar = 0; bar < period; ++bar) out[bar] = NO_VALUE;
        sweep_with<DemarkSweep>(kernel, DemarkInputs{high, low, period, out}, period, size);
        return Status();
    }

    for (int bar = 1; bar <= period; ++bar) {
        const MoveParts move = bar_move(high, low, bar);
        up_window.at(bar) = move.up;
        down_window.at(bar) = move.down;
        out[bar - 1] = NO_VALUE;
    }
    out[period] = demark_value(up_window.sum(), down_window.sum());

    for (int bar = period + 1; bar < size; ++bar) {
        const MoveParts move = bar_move(high, low, bar);
        up_window.push(move.up);
        down_window.push(move.down);
        out[bar] = demark_value(up_window.sum(), down_window.sum());
    }
    return Status();
}

}  // namespace kq
