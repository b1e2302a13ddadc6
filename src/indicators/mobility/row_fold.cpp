// The choice among the forms of the row fold: those on plain doubles, SSE2
// and NEON are built here, the AVX2 one from the same text in
// row_fold_avx2.cpp.
#include "indicators/mobility/row_fold.h"

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

namespace {

// The forms of one lane set, built in this unit.
template <class L> struct Forms {
    static void fold(const RowFold& fold, double* cpdf) { fold_rows_on<L>(fold, cpdf); }
    static constexpr FourRowForms four{fold_four_on<L, 1>, fold_four_on<L, 2>};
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

FourRowForms four_rows_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX512_KERNELS)
    case Kernel::avx512:
        return {fold_four_avx512, fold_four_twice_avx512};
#elif defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // every AVX-512 processor has AVX2
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return four_rows_avx2();
#endif
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return Forms<Sse2Lanes>::four;
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return Forms<NeonLanes>::four;
#endif
    default:  // also where this build has no vector form of its own
        return Forms<ScalarLanes>::four;
    }
}

}  // namespace kq::mobility_rows
