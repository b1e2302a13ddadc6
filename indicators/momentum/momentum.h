// The momentum oscillators: sums of upward and downward one-bar moves set
// against each other. Each splits a move into its two parts by its own rule,
// NaN included, and those rules are part of each indicator's results.
#ifndef KQ_INDS_INDICATORS_MOMENTUM_H
#define KQ_INDS_INDICATORS_MOMENTUM_H

namespace kq {

// One move, as the up window and the down window see it; both parts >= 0 or NaN.
struct MoveParts {
    double up;
    double down;
};

// ((up - down) / (down + up)) x 100, in this order: the scaling comes last so
// that a one-sided window gives exactly +-100.
inline double cmo_value(double up_sum, double down_sum) { return ((up_sum - down_sum) / (down_sum + up_sum)) * 100.0; }

void cmo(const double* series, int size, int period, double* out);

// The window of bar i holds cycles[i] / 2 moves, and is built afresh for that bar.
void dynamic_cycle_cmo(const double* series, const int* cycles, int size, double* out);

// Rises of the highs against falls of the lows, from 0 to 100.
void demark(const double* high, const double* low, int size, int period, double* out);

}  // namespace kq

#endif
