// CMO whose window follows a cycle length given for every bar.
#ifndef KQ_INDS_INDICATORS_DYNAMIC_CYCLE_CMO_DYNAMIC_CYCLE_CMO_H
#define KQ_INDS_INDICATORS_DYNAMIC_CYCLE_CMO_DYNAMIC_CYCLE_CMO_H

#include "core/status.h"

namespace kq {

// The window of bar i holds cycles[i] / 2 moves, and is built afresh for that
// bar. A negative size succeeds without writing anything.
Status dynamic_cycle_cmo(const double* series, const int* cycles, int size, double* out);

}  // namespace kq

#endif
