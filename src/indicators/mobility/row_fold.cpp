// The choice among the forms of the row fold and the rows' estimate: those
// on plain doubles, SSE2 and NEON are built here, the AVX2 ones from the
// same text in row_fold_avx2.cpp.
#include "indicators/mobility/row_fold.h"

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

namespace {

// The forms of one lane set, built in this unit.
template <class L> struct Forms {
    static void fold(const RowFold& fold, double* cpdf) { fold_rows_on<L>(fold, cpdf); }
    static void estimate(const RowEstimate& step, double sign, double* estimate)
    {
        estimate_rows_on<L>(step, sign, estimate);
    }
};

}  // namespace

FoldRows fold_rows_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX512_KERNELS)
    case Kernel::avx512:
        return fold_rows_avx512;
#elif defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // every AVX-512 processor has AVX2
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return fold_rows_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return Forms<Sse2Lanes>::fold;
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return Forms<NeonLanes>::fold;
#endif
    default:  // also where this build has no vector form of its own
        return Forms<ScalarLanes>::fold;
    }
}

EstimateRows estimate_rows_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // no wider form of its own: every AVX-512 processor has AVX2
    case Kernel::avx2:
        return estimate_rows_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return Forms<Sse2Lanes>::estimate;
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return Forms<NeonLanes>::estimate;
#endif
    default:
        return Forms<ScalarLanes>::estimate;
    }
}

ReplaceBar replace_bar_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // no wider form of its own: every AVX-512 processor has AVX2
    case Kernel::avx2:
        return replace_bar_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return replace_bar_on<Sse2Lanes>;
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return replace_bar_on<NeonLanes>;
#endif
    default:
        return replace_bar_on<ScalarLanes>;
    }
}

ScanBins scan_bins_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // no wider form of its own: every AVX-512 processor has AVX2
    case Kernel::avx2:
        return scan_bins_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return scan_bins_on<Sse2Lanes>;
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return scan_bins_on<NeonLanes>;
#endif
    default:
        return scan_bins_on<ScalarLanes>;
    }
}

}  // namespace kq::mobility_rows
