// Built with -mavx2 -mno-fma and called only when the processor has AVX2:
// everything it compiles has internal linkage but these entry points.
#include "indicators/mobility/row_fold_lanes.h"

namespace kq::mobility_rows {

void fold_rows_avx2(const RowFold& fold, double* cpdf) { fold_rows_on<Avx2Lanes>(fold, cpdf); }

void replace_bar_avx2(const double* boundaries, int count, double entering_high, double entering_low,
                      double leaving_high, double leaving_low, double* estimate)
{
    replace_bar_on<Avx2Lanes>(boundaries, count, entering_high, entering_low, leaving_high, leaving_low, estimate);
}

int scan_bins_avx2(const double* estimate, int bins, double margin, int most, double* bin_estimate, int* candidates)
{
    return scan_bins_on<Avx2Lanes>(estimate, bins, margin, most, bin_estimate, candidates);
}

void estimate_rows_avx2(const RowEstimate& step, double sign, double* estimate)
{
    estimate_rows_on<Avx2Lanes>(step, sign, estimate);
}

}  // namespace kq::mobility_rows
