// The wavelet decomposition: a causal, undecimated Haar transform built from
// averaging passes with lags 1, 2, 4, ...
#ifndef KQ_INDS_INDICATORS_REDUNDANT_HAAR_REDUNDANT_HAAR_H
#define KQ_INDS_INDICATORS_REDUNDANT_HAAR_REDUNDANT_HAAR_H

#include "core/status.h"

namespace kq {

// 2 to the power of `level` in 32-bit arithmetic; 1 for a level of 0 or below.
// The transform asks for levels 0 to 15 only.
int power_of_two(int level);

Status redunhaar(const double* series, int size, int scale, int levels, double* out);

}  // namespace kq

#endif
