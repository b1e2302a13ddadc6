// The Mobility Oscillator exact where its output reads it. A bar's value
// reads CPDF at a handful of rows only: the close's bin and the one above
// it, the peak bin and the one above it, and the last row when B(last) lies
// below Highest. An estimate of every bin's probability, with a proven
// bound on its error (docs/mobility_bound.md), leaves the few bins that can
// be the peak; those rows alone are folded exactly, in the plain order.
#ifndef KQ_INDS_INDICATORS_MOBILITY_CANDIDATE_ROWS_H
#define KQ_INDS_INDICATORS_MOBILITY_CANDIDATE_ROWS_H

#include "core/double_array.h"
#include "indicators/mobility/bin_estimate.h"
#include "indicators/mobility/row_fold.h"
#include "simd/kernel.h"

namespace kq::mobility_rows {

// What a bar came to.
struct BarResult {
    enum Outcome { value, refused, declined } outcome = declined;
    const char* refusal = nullptr;  // a message, when refused
    double p_close = 0.0;
    double p_peak = 0.0;
    int peak_bin = 1;
    bool columns_spent = false;  // the T Matrix's storage was written
};

class CandidateRows {
public:
    // Whether this form can serve a call at all, and whether it serves one
    // with these settings faster than the ring of columns.
    static bool takes(int period);
    static bool serves(int period, int resolution);

    // `high` and `low` are the call's series; the T Matrix's storage is
    // this form's scratch (the bins' estimates), so any bar it serves
    // leaves the matrix's contents spent.
    CandidateRows(Kernel kernel, const double* high, const double* low, int period, int resolution,
                  DoubleMatrix& shares);

    // Bar `bar`, its windows in place and Highest > Lowest checked. The
    // boundaries are written whenever they change; CPDF holds the rows that
    // were folded. Declined where the estimate's bound does not hold or too
    // many bins remain (a non-finite value, a high below its low or a range
    // below 2^-900 in the window, a subnormal bin width or one too narrow
    // for the prices' magnitude, many ties): the column ring then serves
    // the bar.
    BarResult bar(int bar, double highest, double lowest, double close, DoubleArray& boundaries,
                  const PrependWindow& high_window, const PrependWindow& low_window, DoubleArray& cpdf);

private:
    bool rebuild(double highest, double lowest, DoubleArray& boundaries, const PrependWindow& high_window,
                 const PrependWindow& low_window);
    int count_at_or_below(double price) const;

    FoldRows fold_;
    EstimateWindow estimate_window_;
    ReplaceBar replace_bar_;
    PickBins pick_bins_;
    const double* high_;
    const double* low_;
    const int period_;
    const int resolution_;
    // The estimate of each bin's probability over the window, in whole
    // units (bin_estimate.h), in the T Matrix's storage: its (resolution +
    // 1) x period doubles, period 5 or more, hold estimate_slots(resolution).
    double* estimate_;
    double margin_ = 0.0;  // twice the estimate's bound, in its units, for these boundaries
    BinGrid grid_{};

    const double* boundary_ = nullptr;  // B(1) at boundary_[0]
    bool built_ = false;                // the estimate is that of the bar before's window
    int clean_from_ = 0;                // the first bar whose window holds only bars the estimate takes
    double highest_ = 0.0;
    bool last_below_highest_ = false;
};

}  // namespace kq::mobility_rows

#endif
