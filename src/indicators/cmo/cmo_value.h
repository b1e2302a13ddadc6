// What the CMO and the dynamic-cycle CMO share: sums of upward and downward
// one-bar moves set against each other. Each splits a move into its two parts
// by its own rule, NaN included, and those rules are part of its results.
#ifndef KQ_INDS_INDICATORS_CMO_CMO_VALUE_H
#define KQ_INDS_INDICATORS_CMO_CMO_VALUE_H

#include "core/in_order.h"

namespace kq {

// One move, as the up window and the down window see it; both parts >= 0 or NaN.
struct MoveParts {
    double up;
    double down;
};

// ((up - down) / (down + up)) x 100, in this order: the scaling comes last so
// that a one-sided window gives exactly +-100.
inline double cmo_value(double up_sum, double down_sum)
{
    return ((up_sum - down_sum) / in_order_add(down_sum, up_sum)) * 100.0;
}

}  // namespace kq

#endif
