// The bins' estimate: its error bound, and the choice among its forms (those
// on plain doubles, SSE2 and NEON built here, the AVX2 and AVX-512 ones from
// the same text in bin_estimate_avx2.cpp and bin_estimate_avx512.cpp).
// docs/mobility_bound.md derives the bound.
#include "indicators/mobility/bin_estimate.h"

#include <cfloat>
#include <cmath>

#include "indicators/mobility/bin_estimate_lanes.h"

namespace kq::mobility_rows {

namespace {

constexpr double unit_roundoff = 0x1p-53;

}  // namespace

bool fits(double highest, double lowest, double step, int bars, double& margin)
{
    if (!(step >= DBL_MIN && step <= DBL_MAX)) return false;
    // K bounds every boundary's distance from zero and the range; each
    // boundary then lies within u K of the ideal line, an eighth of a bin.
    const double scale = (std::fabs(lowest) + std::fabs(highest)) + (highest - lowest);
    if (!(scale * (8.03 * unit_roundoff) <= step)) return false;
    // Twice the bound on |estimate / (bars x whole_share) - PDF(j)|, in
    // units: the exact side's (2.01 bars + 10) units in the last place, and
    // per bar and bin the estimate's (4.01 + 2.67 K / step) units in the
    // last place of a share and half a unit; a little more for the roundings
    // here.
    const double count = bars;
    const double exact_side = (2.01 * count + 10.0) * unit_roundoff * count * whole_share;
    const double per_bar = 0.5 + (4.01 + 2.67 * (scale / step)) * unit_roundoff * whole_share;
    const double bound = 1.01 * 2.0 * (exact_side + count * per_bar);
    // A whole number at least 2 above the bound (rounded as the estimate
    // rounds, then 3 more), so that taking it off the largest estimate is
    // exact. From 2^51 on every bin is within it anyway.
    margin = bound < 0x1p51 ? ((bound + 0x1p52) - 0x1p52) + 3.0 : 0x1p52;
    return true;
}

EstimateForms estimate_forms_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX512_KERNELS)
    case Kernel::avx512:
        return estimate_forms_avx512();
#elif defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // every AVX-512 processor has AVX2
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return estimate_forms_avx2();
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return forms_on<Sse2Lanes>();
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return forms_on<NeonLanes>();
#endif
    default:  // also where this build has no vector form of its own
        return forms_on<ScalarLanes>();
    }
}

}  // namespace kq::mobility_rows
