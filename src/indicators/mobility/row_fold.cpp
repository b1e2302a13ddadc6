// The choice among the forms of the row fold: those on plain doubles, SSE2
// and NEON are built here, the AVX2 one from the same text in
// row_fold_avx2.cpp.
#include "indicators/mobility/row_fold.h"

#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

namespace {

// Every form of one kernel.
struct Forms {
    FoldRows fold;
    FourRowForms four;
};

// The forms of one lane set, built in this unit.
template <class L> Forms forms_on() { return {fold_rows_on<L>, {fold_four_on<L, 1>, fold_four_on<L, 2>}}; }

Forms forms_for(Kernel kernel)
{
    switch (kernel) {
#if defined(KQ_INDS_AVX512_KERNELS)
    case Kernel::avx512:
        return {fold_rows_avx512, {fold_four_avx512, fold_four_twice_avx512}};
#elif defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // every AVX-512 processor has AVX2
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return {fold_rows_avx2, four_rows_avx2()};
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

}  // namespace

FoldRows fold_rows_for(Kernel kernel) { return forms_for(kernel).fold; }
FourRowForms four_rows_for(Kernel kernel) { return forms_for(kernel).four; }

}  // namespace kq::mobility_rows
