// Reactivity: the midpoint's change over the window, weighted by the bar's
// share of the window's range, against the third series relative to its mean.
#ifndef KQ_INDS_INDICATORS_REACTIVITY_REACTIVITY_H
#define KQ_INDS_INDICATORS_REACTIVITY_REACTIVITY_H

#include "core/status.h"
#include "simd/kernel.h"

namespace kq {

// The overload without a kernel runs the process's chosen one; the other is
// for tests and benchmarks, and needs kernel_runs_here(kernel).
Status reactivity(const double* high, const double* low, const double* third, int size, int period, double* out);
Status reactivity(const double* high, const double* low, const double* third, int size, int period, double* out,
                  Kernel kernel);

}  // namespace kq

#endif
