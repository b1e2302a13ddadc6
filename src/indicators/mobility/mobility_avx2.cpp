// Built with -mavx2 -mno-fma and called only when the processor has
// AVX2: everything it compiles has internal linkage but these entry points.
#include "indicators/mobility/mobility_columns.h"

namespace kq::mobility_fast {

bool cpdf_avx2(const BarStep& step, double* cpdf) { return bar_cpdf<Avx2Lanes>(step, cpdf); }

void sum_cpdf_avx2(const BarStep& step, double* cpdf) { sum_all_rows<Avx2Lanes>(step, 0, step.count, cpdf); }

}  // namespace kq::mobility_fast
