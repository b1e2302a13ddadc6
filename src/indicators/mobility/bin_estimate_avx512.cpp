// Built with -mavx512f -mavx512dq and called only when the processor has
// AVX-512 F and DQ: everything it compiles has internal linkage but this
// entry point.
#include "indicators/mobility/bin_estimate_lanes.h"

namespace kq::mobility_rows {

EstimateForms estimate_forms_avx512() { return forms_on<Avx512EstimateLanes>(); }

}  // namespace kq::mobility_rows
