// Chande momentum oscillator over a fixed number of one-bar moves.
#include <cmath>

#include "call_frame.h"
#include "double_array.h"
#include "error_log.h"
#include "momentum.h"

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

void cmo(const double* series, int size, int period, double* out)
{
    // Created before any check, from `period` as passed.
    AppendWindow up_window(period);
    AppendWindow down_window(period);

    if (rejected(out, size,
                 {
                     {size == 0 || period == 0, "CMO::Passed in Array Size OR CMO Period is Zero"},
                     {period >= size, "CMO::Period is too large for array size"},
                     {up_window.alloc_failed != 0, "CMO::Positive Momentum Array Memory Allocation Failure"},
                     {down_window.alloc_failed != 0, "CMO::Negative Momentum Array Memory Allocation Failure"},
                 }))
        return;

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
}

}  // namespace kq
