// Chande momentum oscillator over a fixed number of one-bar moves.
#include <cmath>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/no_value.h"
#include "indicators/cmo/cmo.h"
#include "indicators/cmo/cmo_sweep.h"
#include "indicators/cmo/cmo_value.h"

namespace kq {

namespace {

// A NaN move goes to the down side as NaN, so every window holding it is NaN.
MoveParts split_move(double move)
{
    if (move < 0.0 || std::isnan(move)) return {0.0, std::fabs(move)};
    if (move == 0.0) return {0.0, 0.0};
    return {move, 0.0};
}

}  // namespace

Status cmo(const double* series, int size, int period, double* out)
{
    return cmo(series, size, period, out, chosen_kernel());
}

Status cmo(const double* series, int size, int period, double* out, Kernel kernel)
{
    // Created before any check, from `period` as passed; only the
    // straightforward form below asks for their storage.
    AppendWindow up_window(period, deferred);
    AppendWindow down_window(period, deferred);
    const bool windows_used = kernel == Kernel::reference;

    if (Status refusal = first_refusal({
            {size == 0 || period == 0, "CMO::Passed in Array Size OR CMO Period is Zero"},
            {period >= size, "CMO::Period is too large for array size"},
            {storage_of(up_window, windows_used), "CMO::Positive Momentum Array Memory Allocation Failure"},
            {storage_of(down_window, windows_used), "CMO::Negative Momentum Array Memory Allocation Failure"},
        });
        !refusal)
        return refusal;

    // The windows below are the straightforward form, and the reference every
    // faster kernel is tested against bit for bit.
    if (kernel != Kernel::reference) {
        for (int bar = 0; bar < period; ++bar) out[bar] = NO_VALUE;
        sweep_with<CmoSweep>(kernel, CmoInputs{series, period, out}, period, size);
        return Status();
    }

    for (int bar = 1; bar <= period; ++bar) {
        const MoveParts move = split_move(series[bar] - series[bar - 1]);
        up_window.at(bar) = move.up;
        down_window.at(bar) = move.down;
        out[bar - 1] = NO_VALUE;
    }
    out[period] = cmo_value(up_window.sum(), down_window.sum());

    for (int bar = period + 1; bar < size; ++bar) {
        const MoveParts move = split_move(series[bar] - series[bar - 1]);
        up_window.push(move.up);
        down_window.push(move.down);
        out[bar] = cmo_value(up_window.sum(), down_window.sum());
    }
    return Status();
}

}  // namespace kq
