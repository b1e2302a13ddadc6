// The exported entry points, in ordinal order: each hands its arguments to
// its indicator.
#include "kq_inds.h"
#include "mobility.h"
#include "momentum.h"
#include "range.h"
#include "wavelet.h"

// A 32-bit x86 caller (Windows x86 above all) guarantees the stack only
// 4-byte alignment, and SSE2 code may keep 16-byte values on it. Each entry
// point realigns the stack once, so everything it calls may rely on the
// compiler's 16-byte boundary whatever the host does.
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define KQ_INDS_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KQ_INDS_ENTRY
#endif

KQ_INDS_ENTRY void kq_cmo(double* const series, int size, int period, double* const out) noexcept
{
    kq::cmo(series, size, period, out);
}

KQ_INDS_ENTRY void kq_dCycleCmo(double* const series, int* const cycles, int size, double* const out) noexcept
{
    kq::dynamic_cycle_cmo(series, cycles, size, out);
}

KQ_INDS_ENTRY void kq_demark(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    kq::demark(high, low, size, period, out);
}

KQ_INDS_ENTRY void kq_mo(double* const high, double* const low, double* const close, int size, int period,
                         int resolution, double* const out) noexcept
{
    kq::mobility_oscillator(high, low, close, size, period, resolution, out);
}

KQ_INDS_ENTRY void kq_reactivity(double* const high, double* const low, double* const third, int size, int period,
                                 double* const out) noexcept
{
    kq::reactivity(high, low, third, size, period, out);
}

KQ_INDS_ENTRY void kq_redunhaar(double* const series, int size, int scale, int levels, double* const out) noexcept
{
    kq::redunhaar(series, size, scale, levels, out);
}

KQ_INDS_ENTRY void kq_rwihi(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    kq::random_walk_index(kq::WalkOf::highs, high, low, size, period, out);
}

KQ_INDS_ENTRY void kq_rwilo(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    kq::random_walk_index(kq::WalkOf::lows, high, low, size, period, out);
}
