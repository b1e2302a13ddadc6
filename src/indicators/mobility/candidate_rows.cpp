// The estimate that picks the bins a bar's output can read, and the exact
// rows behind them. docs/mobility_bound.md proves the margin used here.
#include "indicators/mobility/candidate_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_steps.h"

namespace kq::mobility_rows {

namespace {

constexpr int longest_period = 2048;

// More candidates than this (ties, a plateau) leave the bar to the plain
// steps, which fold every row anyway.
constexpr int most_candidates = 12;
constexpr int most_rows = 2 * most_candidates + 3;

BarResult refused(const char* message)
{
    BarResult result;
    result.outcome = BarResult::refused;
    result.refusal = message;
    result.columns_spent = true;
    return result;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Finite, high at or above low, and a range of zero or of at least 2^-900
// (so that the estimate's shares per unit of price stay finite).
bool clean(double high, double low)
{
    return std::isfinite(high) && std::isfinite(low) && high >= low && (high == low || high - low >= 0x1p-900);
}

}  // namespace

bool CandidateRows::serves(int period, int resolution)
{
    // Measured against the ring: it wins from about 20 bins on (its
    // estimate costs a few passes over the bins and a few steps a bar, the
    // ring's columns a step a bin and bar), while the bars are not many
    // times the bins.
    return period <= longest_period && resolution >= 20 && period <= 3 * resolution;
}

bool CandidateRows::takes(int period) { return period <= longest_period; }

CandidateRows::CandidateRows(Kernel kernel, const double* high, const double* low, int period, int resolution,
                             DoubleMatrix& shares)
    : fold_(fold_rows_for(kernel)), estimate_window_(estimate_window_for(kernel)),
      replace_bar_(replace_bar_for(kernel)), pick_bins_(pick_bins_for(kernel)), high_(high), low_(low), period_(period),
      resolution_(resolution), estimate_(shares.data)
{
}

// The number of boundaries at or below a price at or above Lowest: guessed
// from the bin width, then mended by a step each way.
int CandidateRows::count_at_or_below(double price) const
{
    const int last = resolution_ + 1;
    const double* const boundary = boundary_;
    const double guess = (price - grid_.lowest) * grid_.per_step;
    int count = guess < last ? static_cast<int>(guess) + 1 : last;
    while (count < last && boundary[count] <= price) ++count;
    while (count > 0 && boundary[count - 1] > price) --count;
    return count;
}

bool CandidateRows::rebuild(double highest, double lowest, DoubleArray& boundaries, const PrependWindow& high_window,
                            const PrependWindow& low_window)
{
    const int last = resolution_ + 1;
    const double step = (highest - lowest) / static_cast<double>(resolution_);
    if (!fits(highest, lowest, step, period_, margin_)) return false;
    mobility_steps::fill_boundaries(boundaries, lowest, step);
    boundary_ = boundaries.data;
    highest_ = highest;
    last_below_highest_ = boundary_[last - 1] < highest;
    grid_ = BinGrid{resolution_, lowest, step, 1.0 / step};
    estimate_window_(grid_, high_window.data, low_window.data, period_, estimate_);
    return true;
}

BarResult CandidateRows::bar(int bar, double highest, double lowest, double close, DoubleArray& boundaries,
                             const PrependWindow& high_window, const PrependWindow& low_window, DoubleArray& cpdf)
{
    const int period = period_;
    if (bar == period - 1) {
        for (int i = 0; i < period; ++i)
            if (!clean(high_[i], low_[i])) clean_from_ = i + period;
    }
    else if (!clean(high_[bar], low_[bar])) {
        clean_from_ = bar + period;
    }
    const bool kept = built_ && same_bits(highest, highest_) && same_bits(lowest, grid_.lowest);
    built_ = false;
    if (bar < clean_from_) return {};
    // Whatever happens from here, the matrix's storage no longer holds
    // the ring's columns.
    BarResult declined;
    declined.columns_spent = true;
    if (kept) {
        replace_bar_(grid_, high_[bar], low_[bar], high_[bar - period], low_[bar - period], estimate_);
    }
    else if (!rebuild(highest, lowest, boundaries, high_window, low_window)) {
        return declined;
    }

    const int last = resolution_ + 1;
    // The bins within the margin of the largest estimate.
    int candidates[most_candidates];
    const int candidate_count = pick_bins_(estimate_, resolution_, margin_, most_candidates, candidates);
    if (candidate_count < 0) return declined;

    // get_bin_value's tests in its order. Among boundaries in order, the bin
    // its search accepts is the one from the last boundary at or below the
    // close: bins of zero width before it fail its test.
    int status = bin_status::found;
    int close_bin = resolution_;
    if (!(close >= boundary_[0]))
        status = bin_status::below_first_boundary;
    else if (close > boundary_[last - 1])
        status = bin_status::above_last_boundary;
    else if (!(close == boundary_[last - 1]))
        close_bin = count_at_or_below(close);

    // Row 1 is +0.0 (every T(1, k) is), and the last row is 1.0 whenever
    // B(last) is at or above Highest: neither is folded.
    if (status != bin_status::found && !last_below_highest_) return refused(bin_status_message(status));
    int rows[most_rows];
    int row_count = 0;
    // The usual bar, one peak candidate and B(last) at or above Highest:
    // the close's two rows and the peak's, always four, so that no branch
    // hangs on how they overlap. A row listed twice is folded twice, to the
    // same bits; row 1 or the last row, folded by the rule of the rows
    // between, is then written over with its true value.
    const bool four_rows = status == bin_status::found && candidate_count == 1 && !last_below_highest_;
    auto need = [&](int row) {
        if (row == 1 || (row == last && !last_below_highest_)) return;
        for (int r = 0; r < row_count; ++r)
            if (rows[r] == row) return;
        rows[row_count++] = row;
    };
    if (four_rows) {
        rows[0] = close_bin;
        rows[1] = close_bin + 1;
        rows[2] = candidates[0];
        rows[3] = candidates[0] + 1;
        row_count = 4;
    }
    else {
        if (last_below_highest_) need(last);
        if (status == bin_status::found) {
            need(close_bin);
            need(close_bin + 1);
            for (int c = 0; c < candidate_count; ++c) {
                need(candidates[c]);
                need(candidates[c] + 1);
            }
        }
    }

    double folded[most_rows];
    fold_(RowFold{boundary_, rows, row_count, high_window.data, low_window.data, period}, folded);
    for (int r = 0; r < row_count; ++r) cpdf.at(rows[r]) = folded[r];
    cpdf.at(1) = 0.0;
    if (!last_below_highest_) cpdf.at(last) = 1.0;
    built_ = true;

    if (!(cpdf.at(last) == 1.0)) return refused("Mobility Oscillator::CPDF(last) is not 1.0");
    if (status != bin_status::found) return refused(bin_status_message(status));

    // The peak among the candidates in index order, as get_peak_value takes
    // it among all bins: every other bin is below the peak's probability.
    BarResult result;
    result.outcome = BarResult::value;
    result.columns_spent = true;
    result.p_close = cpdf.at(close_bin + 1) - cpdf.at(close_bin);
    result.peak_bin = candidates[0];
    result.p_peak = cpdf.at(candidates[0] + 1) - cpdf.at(candidates[0]);
    for (int c = 1; c < candidate_count; ++c) {
        const double p = cpdf.at(candidates[c] + 1) - cpdf.at(candidates[c]);
        if (p > result.p_peak) {
            result.p_peak = p;
            result.peak_bin = candidates[c];
        }
    }
    return result;
}

}  // namespace kq::mobility_rows
