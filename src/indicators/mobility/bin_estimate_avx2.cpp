// Built with -mavx2 -mno-fma and called only when the processor has AVX2:
// everything it compiles has internal linkage but this entry point.
#include "indicators/mobility/bin_estimate_lanes.h"

namespace kq::mobility_rows {

EstimateForms estimate_forms_avx2() { return forms_on<Avx2Lanes>(); }

}  // namespace kq::mobility_rows
