// The momentum oscillators: CMO-like sums of upward and downward moves.
#ifndef KQ_INDS_INDICATORS_MOMENTUM_H
#define KQ_INDS_INDICATORS_MOMENTUM_H

namespace kq {

// ((up - down) / (down + up)) x 100, in this order: the scaling comes last so
// that a one-sided window gives exactly +-100.
inline double cmo_value(double up_sum, double down_sum) { return ((up_sum - down_sum) / (down_sum + up_sum)) * 100.0; }

void cmo(const double* series, int size, int period, double* out);

}  // namespace kq

#endif
