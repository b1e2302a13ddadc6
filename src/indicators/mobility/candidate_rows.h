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

// What a bar came to: its value written, the call refused (refusal()
// says why), or the bar left to the column ring, with the T Matrix's
// storage as the ring left it or spent.
enum class Served { value, refused, declined, declined_spent };

class CandidateRows {
public:
    // Whether this form can serve a call at all, and whether it serves one
    // with these settings faster than the ring of columns.
    static bool takes(int period);
    static bool serves(int period, int resolution);

    // `high`, `low` and `close` are the call's series of `bars` bars, read
    // straight: this form keeps no windows. The T Matrix's storage is its scratch (the
    // bins' estimate); CPDF holds the rows of the bars other than the usual
    // one.
    CandidateRows(Kernel kernel, const double* high, const double* low, const double* close, int bars, int period,
                  int resolution, DoubleMatrix& shares, DoubleArray& cpdf);

    // Bar `bar`, Highest > Lowest checked: its value in out[bar], or, for
    // the usual bar (one peak candidate, the close found, B(last) at or
    // above Highest), perhaps only with the next bar's (whose rows are then
    // folded beside its own) or at finish(). The boundaries are written
    // whenever they change. Declined where the estimate's bound does not
    // hold or too many bins remain (a non-finite value, a high below its
    // low or a range below 2^-900 in the window, a subnormal bin width or
    // one too narrow for the prices' magnitude, many ties): the column ring
    // then serves the bar.
    Served bar(int bar, double highest, double lowest, DoubleArray& boundaries, double* out);

    // Every value served written.
    void finish(double* out);

    const char* refusal() const { return refusal_; }

private:
    CandidateRows(Kernel kernel, const EstimateForms& forms, const double* high, const double* low, const double* close,
                  int bars, int period, int resolution, DoubleMatrix& shares, DoubleArray& cpdf);
    bool rebuild(int bar, double highest, double lowest, DoubleArray& boundaries);
    int count_at_or_below(double price) const;
    Served other_rows(int bar, int close_bin, int status, const int* candidates, int candidate_count, double* out);

    // What a usual bar's value needs once its four rows are folded.
    struct UsualBar {
        double pairs[4];  // B(close_bin), B(close_bin + 1), B(peak), B(peak + 1)
        double close;
        double mid;
        int bar;
        double below_close;  // 0.0 where the close's bin is bin 1 (CPDF(1) is +0.0), else 1.0
        double below_peak;
    };
    static double value_of(const UsualBar& usual, const double* cpdf);
    Served refused(const char* message)
    {
        refusal_ = message;
        return Served::refused;
    }

    FoldRows fold_;
    FourRowForms four_rows_;
    EstimateWindow estimate_window_;
    ReplaceBar replace_bar_;
    PickBins pick_bins_;
    ReplaceAhead replace_ahead_;
    const int ahead_;  // bars per replace_ahead_ lane 0, or 0 where it has none
    const double* high_;
    const double* low_;
    const double* close_;
    const int bars_;
    const int period_;
    const int resolution_;
    // The estimate of each bin's probability over the window, in whole
    // units (bin_estimate.h), in the T Matrix's storage: its (resolution +
    // 1) x period doubles, period 5 or more, hold estimate_slots(resolution),
    // and mostly room to start bin 1 on a cache line.
    double* estimate_;
    DoubleArray& cpdf_;
    double margin_ = 0.0;  // twice the estimate's bound, in its units, for these boundaries
    BinGrid grid_{};

    const double* boundary_ = nullptr;  // B(1) at boundary_[0]
    bool built_ = false;                // the estimate is that of the bar before's window
    int clean_from_ = 0;                // the first bar whose window holds only bars the estimate takes
    double highest_ = 0.0;
    bool last_below_highest_ = false;
    const char* refusal_ = nullptr;
    UsualBar usual_[2]{};
    // The kept bars ahead_first_ ... ahead_end_ - 1 replace with the terms
    // worked out at ahead_first_, on this grid.
    int ahead_first_ = 0;
    int ahead_end_ = 0;
    TermsAhead terms_ahead_;
    int waiting_ = -1;  // the usual_ entry of the bar before, its rows not yet folded; or -1
};

}  // namespace kq::mobility_rows

#endif
