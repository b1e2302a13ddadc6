// The range indicators: built on the high-low range of each bar.
#ifndef KQ_INDS_INDICATORS_RANGE_H
#define KQ_INDS_INDICATORS_RANGE_H

#include "kernel.h"

namespace kq {

// The two random walk indices differ only here: the index of highs keeps the
// lows in its extreme window and measures high[t] above their lowest; the
// index of lows keeps the highs and measures low[t] below their highest.
enum class WalkOf { highs, lows };

// The exports run the fastest kernel; the overloads taking one are for tests
// and benchmarks, and need kernel_runs_here(kernel).
void random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out);
void random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out,
                       Kernel kernel);

void reactivity(const double* high, const double* low, const double* third, int size, int period, double* out);
void reactivity(const double* high, const double* low, const double* third, int size, int period, double* out,
                Kernel kernel);

}  // namespace kq

#endif
