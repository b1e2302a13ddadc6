// Built with -mavx2 -mno-fma and called only when the processor has AVX2:
// everything it compiles has internal linkage but this entry point.
#include "indicators/mobility/bin_estimate_lanes.h"

namespace kq::mobility_rows {

EstimateForms estimate_forms_avx2()
{
    using L = Avx2Lanes;
    return {estimate_window_on<L>, replace_bar_on<L>, pick_bins_on<L>, replace_ahead_on<L>, L::width / 2};
}

}  // namespace kq::mobility_rows
