// The range indicators: built on the high-low range of each bar.
#ifndef KQ_INDS_INDICATORS_RANGE_H
#define KQ_INDS_INDICATORS_RANGE_H

namespace kq {

// The two random walk indices differ only here: the index of highs keeps the
// lows in its extreme window and measures high[t] above their lowest; the
// index of lows keeps the highs and measures low[t] below their highest.
enum class WalkOf { highs, lows };

void random_walk_index(WalkOf walk, const double* high, const double* low, int size, int period, double* out);

void reactivity(const double* high, const double* low, const double* third, int size, int period, double* out);

}  // namespace kq

#endif
