// Built with -mavx2 -mno-fma and called only when the processor has AVX2:
// everything it compiles has internal linkage but these entry points.
#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

void fold_rows_avx2(const RowFold& fold, double* cpdf) { fold_rows_on<Avx2Lanes>(fold, cpdf); }

FourRowForms four_rows_avx2() { return {fold_four_on<Avx2Lanes, 1>, fold_four_on<Avx2Lanes, 2>}; }

}  // namespace kq::mobility_rows
