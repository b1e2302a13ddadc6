// The row fold on plain doubles and on SSE2, and the choice among the forms;
// the AVX2 one is built from the same text in row_fold_avx2.cpp.
#include "indicators/mobility/row_fold.h"

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

void fold_rows_portable(const RowFold& fold, double* cpdf) { fold_rows_on<ScalarLanes>(fold, cpdf); }

#if defined(KQ_INDS_SSE2_KERNELS)
void fold_rows_sse2(const RowFold& fold, double* cpdf) { fold_rows_on<Sse2Lanes>(fold, cpdf); }
#endif

void estimate_rows_portable(const RowEstimate& step, double sign, double* estimate)
{
    estimate_rows_on<ScalarLanes>(step, sign, estimate);
}

#if defined(KQ_INDS_SSE2_KERNELS)
void estimate_rows_sse2(const RowEstimate& step, double sign, double* estimate)
{
    estimate_rows_on<Sse2Lanes>(step, sign, estimate);
}
#endif

EstimateRows estimate_rows_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return estimate_rows_sse2;
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return estimate_rows_avx2;
#endif
    default:
        return estimate_rows_portable;
    }
}

ReplaceBar replace_bar_for(Kernel kernel)
{
#if defined(KQ_INDS_AVX2_KERNELS)
    if (kernel == Kernel::avx2) return replace_bar_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    if (kernel == Kernel::sse2) return replace_bar_on<Sse2Lanes>;
#endif
    (void)kernel;
    return replace_bar_on<ScalarLanes>;
}

ScanBins scan_bins_for(Kernel kernel)
{
#if defined(KQ_INDS_AVX2_KERNELS)
    if (kernel == Kernel::avx2) return scan_bins_avx2;
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    if (kernel == Kernel::sse2) return scan_bins_on<Sse2Lanes>;
#endif
    (void)kernel;
    return scan_bins_on<ScalarLanes>;
}

FoldRows fold_rows_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return fold_rows_sse2;
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return fold_rows_avx2;
#endif
    default:
        return fold_rows_portable;
    }
}

}  // namespace kq::mobility_rows
