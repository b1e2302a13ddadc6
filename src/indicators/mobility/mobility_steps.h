// The Mobility Oscillator's steps that its reference form, its column ring
// and its call share; not part of the core's API.
#ifndef KQ_INDS_INDICATORS_MOBILITY_MOBILITY_STEPS_H
#define KQ_INDS_INDICATORS_MOBILITY_MOBILITY_STEPS_H

#include <bit>
#include <cstdint>

#include "core/double_array.h"
#include "indicators/mobility/mobility_fast.h"
#include "simd/kernel.h"

namespace kq::mobility_steps {

// B(j) = (j - 1) x step + Lowest: the product first, then the sum, never
// fused. B(n) is not forced to Highest; rounding may leave it either side.
void fill_boundaries(DoubleArray& boundaries, double lowest, double step);

void fill_pdf(DoubleArray& pdf, const DoubleArray& cpdf);

// The quotient, then the difference, then the scaling. Below the midpoint the
// constant -100.0 is the second factor, so a close in a bin as probable as the
// peak bin gives -0.0.
inline double oscillator_value(double close, double mid, double p_close, double p_peak)
{
    if (close > mid) return (1.0 - p_close / p_peak) * 100.0;
    if (close == mid) return 0.0;
    return (1.0 - p_close / p_peak) * -100.0;
}

// The same bits with no branch: which side of the midpoint the close lies
// goes either way with the data, and a mispredicted branch there would
// throw away the next bar's work begun meanwhile.
inline double oscillator_value_unbranched(double close, double mid, double p_close, double p_peak)
{
    const double ratio = 1.0 - p_close / p_peak;
    const std::uint64_t above = std::bit_cast<std::uint64_t>(ratio * 100.0);
    const std::uint64_t below = std::bit_cast<std::uint64_t>(ratio * -100.0);
    const std::uint64_t is_above = std::uint64_t{0} - static_cast<std::uint64_t>(close > mid);
    const std::uint64_t is_off = std::uint64_t{0} - static_cast<std::uint64_t>(!(close == mid));
    return std::bit_cast<double>(((above & is_above) | (below & ~is_above)) & is_off);
}

// CPDF from the T Matrix's columns with a fast kernel (the portable form
// where this build has no vector form of its own); false at a window bar
// whose high is not at or above its low.
bool fast_cpdf(Kernel kernel, const mobility_fast::BarStep& step, double* cpdf);

// get_bin_value's checks before its search, in their order: true where they
// decide the result.
bool bin_decided_before_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities,
                               int& status, double& result);

// The plain search: a bin of zero width (two equal boundaries) holds nothing
// and is passed over.
double bin_by_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status);

}  // namespace kq::mobility_steps

#endif
