// DeMark oscillator: rises of the highs against falls of the lows, from 0 to 100.
#ifndef KQ_INDS_INDICATORS_DEMARK_DEMARK_H
#define KQ_INDS_INDICATORS_DEMARK_DEMARK_H

#include "core/status.h"
#include "simd/kernel.h"

namespace kq {

// The overload without a kernel runs the process's chosen one; the other is
// for tests and benchmarks, and needs kernel_runs_here(kernel).
Status demark(const double* high, const double* low, int size, int period, double* out);
Status demark(const double* high, const double* low, int size, int period, double* out, Kernel kernel);

}  // namespace kq

#endif
