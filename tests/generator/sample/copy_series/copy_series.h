// The sample indicator: every bar's value is its input.
#ifndef KQ_INDS_INDICATORS_COPY_SERIES_COPY_SERIES_H
#define KQ_INDS_INDICATORS_COPY_SERIES_COPY_SERIES_H

#include "core/status.h"

namespace kq {

Status copy_series(const double* series, int size, double* out);

}  // namespace kq

#endif
