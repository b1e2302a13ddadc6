// Chande momentum oscillator of one series over a fixed number of one-bar
// moves, from -100 (only falls) to 100 (only rises).
#ifndef KQ_INDS_INDICATORS_CMO_CMO_H
#define KQ_INDS_INDICATORS_CMO_CMO_H

#include "core/status.h"
#include "simd/kernel.h"

namespace kq {

// The overload without a kernel runs the process's chosen one; the other is
// for tests and benchmarks, and needs kernel_runs_here(kernel).
Status cmo(const double* series, int size, int period, double* out);
Status cmo(const double* series, int size, int period, double* out, Kernel kernel);

}  // namespace kq

#endif
