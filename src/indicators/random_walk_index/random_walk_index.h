// The random walk indices of the highs and of the lows.
#ifndef KQ_INDS_INDICATORS_RANDOM_WALK_INDEX_RANDOM_WALK_INDEX_H
#define KQ_INDS_INDICATORS_RANDOM_WALK_INDEX_RANDOM_WALK_INDEX_H

#include "core/status.h"
#include "simd/kernel.h"

namespace kq {

// The two indices differ only here: the index of highs keeps the lows in its
// extreme window and measures high[t] above their lowest; the index of lows
// keeps the highs and measures low[t] below their highest.
enum class WalkOf { highs, lows };

// The overloads without a kernel run the process's chosen one; the others are
// for tests and benchmarks, and need kernel_runs_here(kernel).
Status random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out);
Status random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out,
                         Kernel kernel);

inline Status rwihi(const double* high, const double* low, int size, int period, double* out)
{
    return random_walk_index(WalkOf::highs, high, low, size, period, out);
}
inline Status rwihi(const double* high, const double* low, int size, int period, double* out, Kernel kernel)
{
    return random_walk_index(WalkOf::highs, high, low, size, period, out, kernel);
}
inline Status rwilo(const double* high, const double* low, int size, int period, double* out)
{
    return random_walk_index(WalkOf::lows, high, low, size, period, out);
}
inline Status rwilo(const double* high, const double* low, int size, int period, double* out, Kernel kernel)
{
    return random_walk_index(WalkOf::lows, high, low, size, period, out, kernel);
}

}  // namespace kq

#endif
