// Mobility Oscillator. Every bar spreads its price evenly from its low to its
// high; the window's price mass is binned between its lowest low and highest
// high, and the close's bin is set against the most probable bin.
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/interruption.h"
#include "core/no_value.h"
#include "indicators/mobility/candidate_rows.h"
#include "indicators/mobility/column_ring.h"
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_fast.h"
#include "indicators/mobility/mobility_steps.h"

namespace kq {

namespace {

// NaN is not a number, so it never trips an invariant check.
bool number_other_than(double value, double expected) { return !std::isnan(value) && value != expected; }

}  // namespace

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out)
{
    return mobility_oscillator(high, low, close, size, period, resolution, out, chosen_kernel());
}

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out, Kernel kernel)
{
    return mobility_oscillator(high, low, close, size, period, resolution, out, kernel, MobilityForm::by_setting);
}

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out, Kernel kernel, MobilityForm form)
{
    // All six exist before any check, sized from the arguments as passed; the
    // counts are formed in 64 bits, so `resolution` + 1 cannot overflow. A
    // series shorter than one window uses none of them, so asks for nothing.
    PrependWindow high_window(period, deferred);
    PrependWindow low_window(period, deferred);
    DoubleArray boundaries(std::int64_t{resolution} + 1, deferred);
    DoubleArray cpdf(std::int64_t{resolution} + 1, deferred);
    DoubleArray pdf(resolution, deferred);
    // T(j, k): one row per boundary, one column per bar
    DoubleMatrix shares(std::int64_t{resolution} + 1, period, deferred);
    const bool used = size >= period;

    if (Status refusal = first_refusal({
            {period < 5, "Mobility Oscillator::Period is too snall"},
            {resolution < 3, "Mobility Oscillator::Resolution specified is too small"},
            {storage_of(high_window, used), "Mobility Oscillator::High Array Memory Allocation Error"},
            {storage_of(low_window, used), "Mobility Oscillator::Low Array Memory Allocation Error"},
            {storage_of(boundaries, used), "Mobility Oscillator::Boundary Array Memory Allocation Error"},
            {storage_of(cpdf, used), "Mobility Oscillator::CPDF Array Memory Allocation Error"},
            {storage_of(pdf, used), "Mobility Oscillator::PDF Array Memory Allocation Error"},
            {storage_of(shares, used), "Mobility Oscillator::T Matrix Memory Allocation Error"},
        });
        !refusal)
        return refusal;

    for (int bar = 0; bar < period - 1 && bar < size; ++bar) out[bar] = NO_VALUE;
    // Too few bars for one window: only markers, and no series is read.
    if (size < period) return Status();

    for (int k = 1; k <= period; ++k) {
        high_window.at(k) = high[period - k];
        low_window.at(k) = low[period - k];
    }

    const int last = boundaries.size;
    mobility_steps::ColumnRing ring(kernel, shares);
    mobility_fast::WindowExtremes extremes(high, low, period);
    std::optional<mobility_rows::CandidateRows> candidate_rows;
    const bool rows_serve = form == MobilityForm::candidate_rows ? mobility_rows::CandidateRows::takes(period)
                            : form == MobilityForm::by_setting
                                ? mobility_rows::CandidateRows::serves(period, resolution)
                                : false;
    if (kernel != Kernel::reference && rows_serve)
        candidate_rows.emplace(kernel, high, low, close, size, period, resolution, shares, cpdf);
    // The candidate rows read the series: the windows are brought up to
    // date only for the bars they leave to the ring.
    int windows_bar = period - 1;
    for (int bar = period - 1; bar < size; ++bar) {
        if (bar % 64 == 0 && interruption_requested()) {
            if (candidate_rows) candidate_rows->finish(out);
            return Status();
        }
        if (bar > period - 1 && !candidate_rows) {
            high_window.push(high[bar]);
            low_window.push(low[bar]);
        }

        double highest = 0.0;
        double lowest = 0.0;
        if (kernel == Kernel::reference) {
            highest = high_window.highest();
            lowest = low_window.lowest();
        }
        else {
            if (bar > period - 1)
                extremes.pushed(bar);
            else
                extremes.filled();
            highest = extremes.highest();
            lowest = extremes.lowest();
        }
        if (!(highest > lowest))
            return Status::refusal("Mobility Oscillator::Highest is equal to or lower than Lowest");

        if (candidate_rows) {
            const mobility_rows::Served served = candidate_rows->bar(bar, highest, lowest, boundaries, out);
            if (served == mobility_rows::Served::value) {
                ring.forget();
                continue;
            }
            if (served == mobility_rows::Served::refused) return Status::refusal(candidate_rows->refusal());
            if (served == mobility_rows::Served::declined_spent) ring.forget();
            if (windows_bar == bar - 1) {
                high_window.push(high[bar]);
                low_window.push(low[bar]);
            }
            else if (windows_bar != bar) {
                for (int k = 1; k <= period; ++k) {
                    high_window.at(k) = high[bar + 1 - k];
                    low_window.at(k) = low[bar + 1 - k];
                }
            }
            windows_bar = bar;
        }

        bool distributed = false;
        if (kernel == Kernel::reference) {
            const double step = (highest - lowest) / static_cast<double>(resolution);
            mobility_steps::fill_boundaries(boundaries, lowest, step);
            distributed = fill_distribution(kernel, cpdf, shares, boundaries, high_window, low_window);
        }
        else {
            distributed = ring.fill_cpdf(bar, highest, lowest, resolution, boundaries, high_window, low_window, cpdf);
        }
        if (!distributed) return Status::refusal("Mobility Oscillator::High is less than low");

        // Holds for every input that gets here (B(1) is Lowest, no bar's low
        // lies below it, and a point mass on B(1) counts as above it): an
        // invariant guarded, not a data check.
        if (number_other_than(cpdf.at(1), 0.0)) return cpfd_refusal(bar, close[bar]);
        // Compared exactly: rounding can leave B(last) below Highest.
        if (number_other_than(cpdf.at(last), 1.0)) return Status::refusal("Mobility Oscillator::CPDF(last) is not 1.0");

        mobility_steps::fill_pdf(pdf, cpdf);
        int status = bin_status::found;
        const double p_close = kernel == Kernel::reference ? get_bin_value(close[bar], boundaries, pdf, status)
                                                           : ring.bin_value(close[bar], boundaries, pdf, status);
        if (status != bin_status::found) return Status::refusal(bin_status_message(status));

        int peak_bin = 1;
        const double p_peak = get_peak_value(pdf, peak_bin);
        const double mid = (boundaries.at(peak_bin) + boundaries.at(peak_bin + 1)) * 0.5;
        out[bar] = mobility_steps::oscillator_value(close[bar], mid, p_close, p_peak);
    }
    if (candidate_rows) candidate_rows->finish(out);
    return Status();
}

}  // namespace kq
