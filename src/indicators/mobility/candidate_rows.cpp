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

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Finite, high at or above low, and a range of zero or of at least 2^-900
// (so that the estimate's shares per unit of price stay finite).
bool clean(double high, double low)
{
    return std::isfinite(high) && std::isfinite(low) && high >= low && (high == low || high - low >= 0x1p-900);
}

// Bin 1 at the start of a cache line where the T Matrix's storage has room
// for it: the forms' whole registers from bin 1 on then never straddle two
// lines.
double* estimate_in(DoubleMatrix& shares, int bins)
{
    constexpr std::uintptr_t line = 64;
    const auto bin_1 = reinterpret_cast<std::uintptr_t>(shares.data + 1);
    const auto pad = static_cast<std::int64_t>((line - bin_1 % line) % line / sizeof(double));
    return std::int64_t{shares.rows} * shares.cols >= estimate_slots(bins) + pad ? shares.data + pad : shares.data;
}

}  // namespace

bool CandidateRows::serves(int period, int resolution)
{
    // Measured against the ring: its estimate costs a few passes over the
    // bins and a few steps a bar, the ring's columns a step a bin and bar.
    // From 20 bins on it wins while the bars are at most five times the bins
    // (beyond, it lost on the trending walk); from 10 bins on while they are
    // at most 1.4 times (at 10 bins it won at 10 and 14 bars, lost at 20).
    if (period > longest_period) return false;
    if (resolution >= 20) return period <= 5 * resolution;
    return resolution >= 10 && 5 * period <= 7 * resolution;
}

bool CandidateRows::takes(int period) { return period <= longest_period; }

CandidateRows::CandidateRows(Kernel kernel, const double* high, const double* low, const double* close, int bars,
                             int period, int resolution, DoubleMatrix& shares, DoubleArray& cpdf)
    : CandidateRows(kernel, estimate_forms_for(kernel), high, low, close, bars, period, resolution, shares, cpdf)
{
}

CandidateRows::CandidateRows(Kernel kernel, const EstimateForms& forms, const double* high, const double* low,
                             const double* close, int bars, int period, int resolution, DoubleMatrix& shares,
                             DoubleArray& cpdf)
    : fold_(fold_rows_for(kernel)), four_rows_(four_rows_for(kernel)), estimate_window_(forms.window),
      replace_bar_(forms.replace), pick_bins_(forms.pick), replace_ahead_(forms.replace_ahead), ahead_(forms.ahead),
      high_(high), low_(low), close_(close), bars_(bars), period_(period), resolution_(resolution),
      estimate_(estimate_in(shares, resolution)), cpdf_(cpdf)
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

// The estimate is order-free (whole units), so the window goes in as the
// series holds it, oldest bar first.
bool CandidateRows::rebuild(int bar, double highest, double lowest, DoubleArray& boundaries)
{
    const int last = resolution_ + 1;
    const double step = (highest - lowest) / static_cast<double>(resolution_);
    if (!fits(highest, lowest, step, period_, margin_)) return false;
    mobility_steps::fill_boundaries(boundaries, lowest, step);
    boundary_ = boundaries.data;
    highest_ = highest;
    last_below_highest_ = boundary_[last - 1] < highest;
    grid_ = BinGrid{resolution_, lowest, step, 1.0 / step};
    const int oldest = bar - period_ + 1;
    estimate_window_(grid_, high_ + oldest, low_ + oldest, period_, estimate_);
    return true;
}

double CandidateRows::value_of(const UsualBar& usual, const double* cpdf)
{
    // Multiplied by 0.0 or 1.0: the values are finite and not negative.
    const double p_close = cpdf[1] - cpdf[0] * usual.below_close;
    const double p_peak = cpdf[3] - cpdf[2] * usual.below_peak;
    return mobility_steps::oscillator_value_unbranched(usual.close, usual.mid, p_close, p_peak);
}

void CandidateRows::finish(double* out)
{
    if (waiting_ < 0) return;
    const UsualBar& usual = usual_[waiting_];
    waiting_ = -1;
    double folded[4];
    four_rows_.one(FourRows{{usual.pairs, usual.pairs + 2}, high_ + usual.bar, low_ + usual.bar, period_}, folded);
    out[usual.bar] = value_of(usual, folded);
}

Served CandidateRows::bar(int bar, double highest, double lowest, DoubleArray& boundaries, double* out)
{
    // A usual bar waits for the next bar; any bar but a usual one lets it
    // finish first, so one that waits is always the bar before.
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
    if (bar < clean_from_) {
        finish(out);
        return Served::declined;
    }
    // Whatever happens from here, the matrix's storage no longer holds
    // the ring's columns.
    if (kept) {
        // A run of kept bars: the terms of the next few worked out at once,
        // kept while the grid stays.
        if (bar < ahead_end_) {
            replace_ahead_(grid_, high_, low_, ahead_first_, period, bar - ahead_first_, terms_ahead_, estimate_);
        }
        else if (ahead_ > 0 && bar + ahead_ <= bars_) {
            ahead_first_ = bar;
            ahead_end_ = bar + ahead_;
            replace_ahead_(grid_, high_, low_, bar, period, 0, terms_ahead_, estimate_);
        }
        else {
            replace_bar_(grid_, high_[bar], low_[bar], high_[bar - period], low_[bar - period], estimate_);
        }
    }
    else {
        ahead_end_ = 0;
        if (!rebuild(bar, highest, lowest, boundaries)) {
            finish(out);
            return Served::declined_spent;
        }
    }

    // The bins within the margin of the largest estimate.
    int candidates[most_candidates];
    const int candidate_count = pick_bins_(estimate_, resolution_, margin_, most_candidates, candidates);
    if (candidate_count < 0) {
        finish(out);
        return Served::declined_spent;
    }

    // get_bin_value's tests in its order. Among boundaries in order, the bin
    // its search accepts is the one from the last boundary at or below the
    // close: bins of zero width before it fail its test.
    const int last = resolution_ + 1;
    const double close = close_[bar];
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
    if (status != bin_status::found || candidate_count != 1 || last_below_highest_) {
        finish(out);
        return other_rows(bar, close_bin, status, candidates, candidate_count, out);
    }

    // The usual bar: the close's two rows and the peak's, always four, so
    // that no branch hangs on how they overlap (a row listed twice is
    // folded twice, to the same bits). Row 1, taken by the rule of the rows
    // after it, is +0.0; the last row comes out as 1.0, every share of it
    // being 1.0. Its rows wait for the next bar's, unless the bar before's
    // wait already.
    const int peak = candidates[0];
    const int entry = waiting_ < 0 ? 0 : 1 - waiting_;
    UsualBar& usual = usual_[entry];
    std::copy_n(boundary_ + close_bin - 1, 2, usual.pairs);
    std::copy_n(boundary_ + peak - 1, 2, usual.pairs + 2);
    usual.close = close;
    usual.mid = (boundary_[peak - 1] + boundary_[peak]) * 0.5;
    usual.bar = bar;
    usual.below_close = close_bin == 1 ? 0.0 : 1.0;
    usual.below_peak = peak == 1 ? 0.0 : 1.0;
    built_ = true;
    if (waiting_ < 0) {
        waiting_ = entry;
        return Served::value;
    }
    const UsualBar& before = usual_[waiting_];
    waiting_ = -1;
    double folded[8];
    four_rows_.two(
        FourRows{{before.pairs, before.pairs + 2, usual.pairs, usual.pairs + 2}, high_ + bar, low_ + bar, period},
        folded);
    out[bar - 1] = value_of(before, folded);
    out[bar] = value_of(usual, folded + 4);
    return Served::value;
}

// Any other bar: the rows it reads, each folded once, in the call's CPDF.
Served CandidateRows::other_rows(int bar, int close_bin, int status, const int* candidates, int candidate_count,
                                 double* out)
{
    const int last = resolution_ + 1;
    int rows[most_rows];
    int row_count = 0;
    auto need = [&](int row) {
        if (row == 1 || (row == last && !last_below_highest_)) return;
        for (int r = 0; r < row_count; ++r)
            if (rows[r] == row) return;
        rows[row_count++] = row;
    };
    if (last_below_highest_) need(last);
    if (status == bin_status::found) {
        need(close_bin);
        need(close_bin + 1);
        for (int c = 0; c < candidate_count; ++c) {
            need(candidates[c]);
            need(candidates[c] + 1);
        }
    }

    DoubleArray& cpdf = cpdf_;
    double folded[most_rows];
    fold_(RowFold{boundary_, rows, row_count, high_ + bar, low_ + bar, period_}, folded);
    for (int r = 0; r < row_count; ++r) cpdf.at(rows[r]) = folded[r];
    cpdf.at(1) = 0.0;
    if (!last_below_highest_) cpdf.at(last) = 1.0;

    built_ = true;

    if (!(cpdf.at(last) == 1.0)) return refused("Mobility Oscillator::CPDF(last) is not 1.0");
    if (status != bin_status::found) return refused(bin_status_message(status));

    // The peak among the candidates in index order, as get_peak_value takes
    // it among all bins: every other bin is below the peak's probability.
    const double p_close = cpdf.at(close_bin + 1) - cpdf.at(close_bin);
    int peak = candidates[0];
    double p_peak = cpdf.at(peak + 1) - cpdf.at(peak);
    for (int c = 1; c < candidate_count; ++c) {
        const double p = cpdf.at(candidates[c] + 1) - cpdf.at(candidates[c]);
        if (p > p_peak) {
            p_peak = p;
            peak = candidates[c];
        }
    }
    const double mid = (boundary_[peak - 1] + boundary_[peak]) * 0.5;
    out[bar] = mobility_steps::oscillator_value_unbranched(close_[bar], mid, p_close, p_peak);
    return Served::value;
}

}  // namespace kq::mobility_rows
