// The exported entry points, in ordinal order: each hands its arguments to
// its indicator.
#include "kq_inds.h"
#include "mobility.h"
#include "momentum.h"
#include "range.h"
#include "wavelet.h"

void kq_cmo(double* const series, int size, int period, double* const out) { kq::cmo(series, size, period, out); }

void kq_dCycleCmo(double* const series, int* const cycles, int size, double* const out)
{
    kq::dynamic_cycle_cmo(series, cycles, size, out);
}

void kq_demark(double* const high, double* const low, int size, int period, double* const out)
{
    kq::demark(high, low, size, period, out);
}

void kq_mo(double* const high, double* const low, double* const close, int size, int period, int resolution,
           double* const out)
{
    kq::mobility_oscillator(high, low, close, size, period, resolution, out);
}

void kq_reactivity(double* const high, double* const low, double* const third, int size, int period, double* const out)
{
    kq::reactivity(high, low, third, size, period, out);
}

void kq_redunhaar(double* const series, int size, int scale, int levels, double* const out)
{
    kq::redunhaar(series, size, scale, levels, out);
}

void kq_rwihi(double* const high, double* const low, int size, int period, double* const out)
{
    kq::random_walk_index(kq::WalkOf::highs, high, low, size, period, out);
}

void kq_rwilo(double* const high, double* const low, int size, int period, double* const out)
{
    kq::random_walk_index(kq::WalkOf::lows, high, low, size, period, out);
}
