// The fast kernels' T Matrix, kept as a ring of columns from bar to bar.
#ifndef KQ_INDS_INDICATORS_MOBILITY_COLUMN_RING_H
#define KQ_INDS_INDICATORS_MOBILITY_COLUMN_RING_H

#include <bit>
#include <cstdint>

#include "core/double_array.h"
#include "indicators/mobility/mobility_steps.h"
#include "simd/kernel.h"

namespace kq::mobility_steps {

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

    // After a bar served without the ring: its columns are spent.
    void forget() { filled_ = false; }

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

}  // namespace kq::mobility_steps

#endif
