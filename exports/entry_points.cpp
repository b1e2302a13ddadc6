// The exported entry points: each hands its arguments to its indicator.
#include "kq_inds.h"
#include "momentum.h"
#include "wavelet.h"

void kq_cmo(double* const series, int size, int period, double* const out) { kq::cmo(series, size, period, out); }

void kq_redunhaar(double* const series, int size, int scale, int levels, double* const out)
{
    kq::redunhaar(series, size, scale, levels, out);
}
