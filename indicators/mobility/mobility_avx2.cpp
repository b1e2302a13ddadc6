// Built with -mavx2 -mno-fma and called only when the processor has
// AVX2: everything it compiles has internal linkage but this entry point.
#include "mobility_columns.h"

namespace kq::mobility_fast {

bool cpdf_avx2(const BarStep& step, double* cpdf) { return bar_cpdf<Avx2Lanes>(step, cpdf); }

}  // namespace kq::mobility_fast
