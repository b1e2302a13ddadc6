// CMO whose window follows a cycle length given for every bar: each bar that
// gets a value builds its own pair of windows from its own half cycle.
#include <cmath>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/interruption.h"
#include "core/no_value.h"
#include "indicators/cmo/cmo_value.h"
#include "indicators/dynamic_cycle_cmo/dynamic_cycle_cmo.h"

namespace kq {

namespace {

// Unlike the fixed-period CMO, a NaN move counts as no movement on either side.
MoveParts split_move(double move)
{
    if (move > 0.0) return {move, 0.0};
    if (move < 0.0) return {0.0, std::fabs(move)};
    return {0.0, 0.0};
}

}  // namespace

Status dynamic_cycle_cmo(const double* series, const int* cycles, int size, double* out)
{
    // A negative size is ignored outright: nothing written, nothing logged.
    if (size < 0) return Status();
    if (Status refusal = first_refusal({{size == 0, "DCYCLE_CMO::Passed in Array Size is Zero"}}); !refusal)
        return refusal;

    for (int bar = 0; bar < size; ++bar) {
        if (interruption_requested()) return Status();
        int period = cycles[bar] / 2;  // truncated toward zero: cycle -3 gives -1
        if (period == 0) {
            // A refusal even with bars already written: the host sees them all zeroed.
            return Status::refusal("DCYCLE_CMO::Computed Period is Zero");
        }
        if (period == 1) period = 2;
        // A negative period is never "too long"; it fails as storage below.
        if (period > bar) {
            out[bar] = NO_VALUE;
            continue;
        }

        // Only this bar's windows are alive; they go as soon as its value is written.
        AppendWindow up_window(period);
        AppendWindow down_window(period);
        if (Status refusal = first_refusal({
                {up_window.alloc_failed != 0, "DCYCLE_CMO::Positive Momentum Array Memory Allocation Failure"},
                {down_window.alloc_failed != 0, "DCYCLE_CMO::Negative Meomentum Array Memory Allocation Failure"},
            });
            !refusal)
            return refusal;

        for (int j = 1; j <= period; ++j) {
            const int move_bar = bar - period + j;
            const MoveParts move = split_move(series[move_bar] - series[move_bar - 1]);
            up_window.at(j) = move.up;
            down_window.at(j) = move.down;
        }
        out[bar] = cmo_value(up_window.sum(), down_window.sum());
    }
    return Status();
}

}  // namespace kq
