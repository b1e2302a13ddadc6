// The exported entry points: each hands its arguments to its indicator.
#include "kq_inds.h"
#include "mobility.h"
#include "momentum.h"

void kq_cmo(double* const series, int size, int period, double* const out) { kq::cmo(series, size, period, out); }

void kq_mo(double* const high, double* const low, double* const close, int size, int period, int resolution,
           double* const out)
{
    kq::mobility_oscillator(high, low, close, size, period, resolution, out);
}
