// Built with -mavx2 -mno-fma and called only when the processor has AVX2:
// everything it compiles has internal linkage but these entry points.
#include "indicators/mobility/bin_estimate_lanes.h"

namespace kq::mobility_rows {

void estimate_window_avx2(const BinGrid& grid, const double* highs, const double* lows, int bars, double* estimate)
{
    estimate_window_on<Avx2Lanes>(grid, highs, lows, bars, estimate);
}

void replace_bar_avx2(const BinGrid& grid, double entering_high, double entering_low, double leaving_high,
                      double leaving_low, double* estimate)
{
    replace_bar_on<Avx2Lanes>(grid, entering_high, entering_low, leaving_high, leaving_low, estimate);
}

int pick_bins_avx2(const double* estimate, int bins, double margin, int most, int* candidates)
{
    return pick_bins_on<Avx2Lanes>(estimate, bins, margin, most, candidates);
}

}  // namespace kq::mobility_rows
