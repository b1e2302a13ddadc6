// The exported entry points: each hands its arguments to its indicator.
#include "kq_inds.h"
#include "momentum.h"

void kq_cmo(double* const series, int size, int period, double* const out) { kq::cmo(series, size, period, out); }
