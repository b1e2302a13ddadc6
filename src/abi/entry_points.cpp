// Generated from src/indicators/table.toml by tools/gen; do not edit.
// The exported entry points, in ordinal order: each hands its arguments to
// its indicator and, on a refusal, takes the host's failure path.
#include "abi/refusal.h"
#include "core/floating_point_scope.h"
#include "core/no_value.h"
#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/dynamic_cycle_cmo/dynamic_cycle_cmo.h"
#include "indicators/mobility/mobility.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "indicators/redundant_haar/redundant_haar.h"
#include "kq_inds.h"

static_assert(KQ_NO_VALUE == kq::NO_VALUE, "the public marker is the core's");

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
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::cmo(series, size, period, out); !status) kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_dCycleCmo(double* const series, int* const cycles, int size, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::dynamic_cycle_cmo(series, cycles, size, out); !status)
        kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_demark(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::demark(high, low, size, period, out); !status) kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_mo(double* const high, double* const low, double* const close, int size, int period,
                         int resolution, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::mobility_oscillator(high, low, close, size, period, resolution, out); !status)
        kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_reactivity(double* const high, double* const low, double* const third, int size, int period,
                                 double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::reactivity(high, low, third, size, period, out); !status)
        kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_redunhaar(double* const series, int size, int scale, int levels, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::redunhaar(series, size, scale, levels, out); !status)
        kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_rwihi(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::rwihi(high, low, size, period, out); !status) kq::abi::refuse(out, size, status);
}

KQ_INDS_ENTRY void kq_rwilo(double* const high, double* const low, int size, int period, double* const out) noexcept
{
    const kq::FloatingPointScope floating_point;
    if (const kq::Status status = kq::rwilo(high, low, size, period, out); !status) kq::abi::refuse(out, size, status);
}
