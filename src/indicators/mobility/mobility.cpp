// Mobility Oscillator. Every bar spreads its price evenly from its low to its
// high; the window's price mass is binned between its lowest low and highest
// high, and the close's bin is set against the most probable bin.
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/no_value.h"
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_fast.h"

namespace kq {

namespace {

// NaN is not a number, so it never trips an invariant check.
bool number_other_than(double value, double expected) { return !std::isnan(value) && value != expected; }

// B(j) = (j - 1) x step + Lowest: the product first, then the sum, never
// fused. B(n) is not forced to Highest; rounding may leave it either side.
void fill_boundaries(DoubleArray& boundaries, double lowest, double step)
{
    for (int j = 1; j <= boundaries.size; ++j) boundaries.at(j) = static_cast<double>(j - 1) * step + lowest;
}

// The share of the bar's range [low, high] at or below boundary j. A point
// mass on B(1) counts as above it (its mass falls in bin 1); on any later
// boundary, as at or below it. A NaN boundary is "neither below nor above".
double share_at_or_below(double boundary, int j, double high, double low)
{
    if (high == low && !(boundary < high) && !(boundary > high)) return j == 1 ? 0.0 : 1.0;
    if (boundary >= high) return 1.0;
    if (boundary > low) return (boundary - low) / (high - low);
    return 0.0;
}

// T(j, k) for every boundary j and window bar k, newest bar first; false at
// the first window bar whose high is not at or above its low.
bool fill_shares(DoubleMatrix& shares, const DoubleArray& boundaries, const PrependWindow& high_window,
                 const PrependWindow& low_window)
{
    for (int k = 1; k <= high_window.size; ++k) {
        const double high = high_window.at(k);
        const double low = low_window.at(k);
        if (!(high >= low)) return false;
        for (int j = 1; j <= boundaries.size; ++j) shares.at(j, k) = share_at_or_below(boundaries.at(j), j, high, low);
    }
    return true;
}

// Each row summed from +0.0, newest bar first, then divided by the bar count.
void fill_cpdf(DoubleArray& cpdf, const DoubleMatrix& shares)
{
    for (int j = 1; j <= cpdf.size; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= shares.cols; ++k) sum += shares.at(j, k);
        cpdf.at(j) = sum / static_cast<double>(shares.cols);
    }
}

void fill_pdf(DoubleArray& pdf, const DoubleArray& cpdf)
{
    for (int j = 1; j <= pdf.size; ++j) pdf.at(j) = cpdf.at(j + 1) - cpdf.at(j);
}

// The quotient, then the difference, then the scaling. Below the midpoint the
// constant -100.0 is the second factor, so a close in a bin as probable as the
// peak bin gives -0.0.
double oscillator_value(double close, double mid, double p_close, double p_peak)
{
    if (close > mid) return (1.0 - p_close / p_peak) * 100.0;
    if (close == mid) return 0.0;
    return (1.0 - p_close / p_peak) * -100.0;
}

const char* bin_status_message(int status)
{
    switch (status) {
    case bin_status::sizes_differ:
        return "Mobility Oscillator::Array sizes passed to get_bin_value do not match";
    case bin_status::below_first_boundary:
        return "Mobility Oscillator::Lower Bound exceeded in get_bin_value";
    case bin_status::above_last_boundary:
        return "Mobility Oscillator::Higher Bound exceeded in get_bin_value";
    default:
        return "Mobility Oscillator::Value not found in get_bin_value";
    }
}

// get_bin_value's checks before its search, in their order: true where they
// decide the result.
bool bin_decided_before_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities,
                               int& status, double& result)
{
    const int n = boundaries.size;
    status = bin_status::found;
    if (n != probabilities.size + 1)
        status = bin_status::sizes_differ;
    else if (!(price >= boundaries.at(1)))
        status = bin_status::below_first_boundary;
    else if (price > boundaries.at(n))
        status = bin_status::above_last_boundary;
    else if (price == boundaries.at(n))
        result = probabilities.at(n - 1);
    else
        return false;
    if (status != bin_status::found) result = -1.0;
    return true;
}

// A bin of zero width (two equal boundaries) holds nothing and is passed over.
double bin_by_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status)
{
    for (int i = 1; i <= boundaries.size - 1; ++i) {
        if (!(boundaries.at(i) > price) && price < boundaries.at(i + 1)) return probabilities.at(i);
    }
    status = bin_status::not_found;
    return -1.0;
}

}  // namespace

namespace {

bool fast_cpdf(Kernel kernel, const mobility_fast::BarStep& step, double* cpdf)
{
    switch (kernel) {
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return mobility_fast::cpdf_sse2(step, cpdf);
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx2:
        return mobility_fast::cpdf_avx2(step, cpdf);
#endif
    default:  // also where this build has no vector form of its own
        return mobility_fast::cpdf_portable(step, cpdf);
    }
}

// The fast kernels keep the T Matrix as a ring of columns, one per window
// bar. The boundaries are a function of Highest and Lowest alone, so while
// both keep their bits from one bar to the next every column of the bars
// still in the window holds, and only the entering bar's is computed.
class ColumnRing {
public:
    ColumnRing(Kernel kernel, DoubleMatrix& shares) : kernel_(kernel), shares_(shares) {}

    // Bar `bar`'s CPDF, its step and boundaries filled when they change;
    // false at a window bar whose high is not at or above its low.
    bool fill_cpdf(int bar, double highest, double lowest, int resolution, DoubleArray& boundaries,
                   const PrependWindow& high_window, const PrependWindow& low_window, DoubleArray& cpdf)
    {
        const bool unchanged = filled_ && same_bits(highest, highest_) && same_bits(lowest, lowest_);
        const int last = boundaries.size;
        if (!unchanged) {
            const double step = (highest - lowest) / static_cast<double>(resolution);
            fill_boundaries(boundaries, lowest, step);
            // A boundary at or above Highest is at or above every high.
            top_at_or_above_highest_ = boundaries.at(last) >= highest;
            bins_per_unit_ = 1.0 / step;
        }
        const mobility_fast::BarStep bar_step{
            boundaries.data,
            last,
            high_window.data,
            low_window.data,
            high_window.size,
            shares_.data,
            bar % high_window.size,
            !unchanged,
            // B(1) is Lowest (or NaN), no window low lies below it, and a
            // point mass on B(1) counts as above it.
            true,
            top_at_or_above_highest_,
        };
        // A failed check ends the call, so what the columns hold then is moot.
        filled_ = fast_cpdf(kernel_, bar_step, cpdf.data);
        highest_ = highest;
        lowest_ = lowest;
        return filled_;
    }

    // What get_bin_value gives. A price that passes its first checks has a
    // B(1) that is not NaN, so a finite step and Lowest, and boundaries in
    // non-decreasing order, none NaN (rounding keeps the order of (j - 1) x
    // step + Lowest). The bin from B(i) to B(i + 1) around the price is then
    // the first one the plain search accepts, so a guess from the bin width
    // that proves right is its answer; one that does not leaves it to the
    // search.
    double bin_value(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status) const
    {
        double result = 0.0;
        if (bin_decided_before_search(price, boundaries, probabilities, status, result)) return result;
        const double guess = (price - boundaries.at(1)) * bins_per_unit_;
        const int last_bin = boundaries.size - 1;
        const int bin = guess >= 1.0 ? (guess < last_bin ? static_cast<int>(guess) + 1 : last_bin) : 1;
        if (boundaries.at(bin) <= price && price < boundaries.at(bin + 1)) return probabilities.at(bin);
        return bin_by_search(price, boundaries, probabilities, status);
    }

private:
    static bool same_bits(double a, double b)
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

    const Kernel kernel_;
    DoubleMatrix& shares_;
    bool filled_ = false;
    double highest_ = 0.0;
    double lowest_ = 0.0;
    bool top_at_or_above_highest_ = false;
    double bins_per_unit_ = 0.0;
};

}  // namespace

bool fill_distribution(Kernel kernel, DoubleArray& cpdf, DoubleMatrix& shares, const DoubleArray& boundaries,
                       const PrependWindow& high_window, const PrependWindow& low_window)
{
    if (kernel == Kernel::reference) {
        if (!fill_shares(shares, boundaries, high_window, low_window)) return false;
        fill_cpdf(cpdf, shares);
        return true;
    }
    const mobility_fast::BarStep step{boundaries.data,
                                      boundaries.size,
                                      high_window.data,
                                      low_window.data,
                                      high_window.size,
                                      shares.data,
                                      0,
                                      true,
                                      false,
                                      false};
    return fast_cpdf(kernel, step, cpdf.data);
}

double get_bin_value(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status)
{
    double result = 0.0;
    if (bin_decided_before_search(price, boundaries, probabilities, status, result)) return result;
    return bin_by_search(price, boundaries, probabilities, status);
}

double get_peak_value(const DoubleArray& probabilities, int& index)
{
    double peak = probabilities.at(1);
    index = 1;
    for (int i = 2; i <= probabilities.size; ++i) {
        if (probabilities.at(i) > peak) {
            peak = probabilities.at(i);
            index = i;
        }
    }
    return peak;
}

Status cpfd_refusal(int bar, double close)
{
    return Status::formatted("Mobility Oscillator::CPFD(1) is not ZERO at Index %d, Close %f", bar, close);
}

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                         int resolution, double* out)
{
    return mobility_oscillator(high, low, close, size, period, resolution, out, chosen_kernel());
}

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                         int resolution, double* out, Kernel kernel)
{
    // All six exist before any check, sized from the arguments as passed; the
    // counts are formed in 64 bits, so `resolution` + 1 cannot overflow.
    PrependWindow high_window(period);
    PrependWindow low_window(period);
    DoubleArray boundaries(std::int64_t{resolution} + 1);
    DoubleArray cpdf(std::int64_t{resolution} + 1);
    DoubleArray pdf(resolution);
    DoubleMatrix shares(std::int64_t{resolution} + 1, period);  // T(j, k): one row per boundary, one column per bar

    if (Status refusal = first_refusal({
                     {period < 5, "Mobility Oscillator::Period is too snall"},
                     {resolution < 3, "Mobility Oscillator::Resolution specified is too small"},
                     {high_window.alloc_failed != 0, "Mobility Oscillator::High Array Memory Allocation Error"},
                     {low_window.alloc_failed != 0, "Mobility Oscillator::Low Array Memory Allocation Error"},
                     {boundaries.alloc_failed != 0, "Mobility Oscillator::Boundary Array Memory Allocation Error"},
                     {cpdf.alloc_failed != 0, "Mobility Oscillator::CPDF Array Memory Allocation Error"},
                     {pdf.alloc_failed != 0, "Mobility Oscillator::PDF Array Memory Allocation Error"},
                     {shares.alloc_failed != 0, "Mobility Oscillator::T Matrix Memory Allocation Error"},
                 }); !refusal)
        return refusal;

    for (int bar = 0; bar < period - 1 && bar < size; ++bar) out[bar] = NO_VALUE;
    // Too few bars for one window: only markers, and no series is read.
    if (size < period) return Status();

    for (int k = 1; k <= period; ++k) {
        high_window.at(k) = high[period - k];
        low_window.at(k) = low[period - k];
    }

    const int last = boundaries.size;
    ColumnRing ring(kernel, shares);
    mobility_fast::WindowExtremes extremes(high_window, low_window);
    for (int bar = period - 1; bar < size; ++bar) {
        if (bar > period - 1) {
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
                extremes.pushed();
            else
                extremes.filled();
            highest = extremes.highest();
            lowest = extremes.lowest();
        }
        if (!(highest > lowest))
            return Status::refusal("Mobility Oscillator::Highest is equal to or lower than Lowest");

        bool distributed = false;
        if (kernel == Kernel::reference) {
            const double step = (highest - lowest) / static_cast<double>(resolution);
            fill_boundaries(boundaries, lowest, step);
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

        fill_pdf(pdf, cpdf);
        int status = bin_status::found;
        const double p_close = kernel == Kernel::reference ? get_bin_value(close[bar], boundaries, pdf, status)
                                                           : ring.bin_value(close[bar], boundaries, pdf, status);
        if (status != bin_status::found) return Status::refusal(bin_status_message(status));

        int peak_bin = 1;
        const double p_peak = get_peak_value(pdf, peak_bin);
        const double mid = (boundaries.at(peak_bin) + boundaries.at(peak_bin + 1)) * 0.5;
        out[bar] = oscillator_value(close[bar], mid, p_close, p_peak);
    }
    return Status();
}

}  // namespace kq
