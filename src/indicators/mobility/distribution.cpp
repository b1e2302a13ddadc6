// The Mobility Oscillator's distribution of one bar: the boundaries, the share
// of each window bar at or below each of them (the T Matrix), and CPDF and
// PDF from them; in the reference form, and through a fast kernel.
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_steps.h"

namespace kq {

namespace mobility_steps {

void fill_boundaries(DoubleArray& boundaries, double lowest, double step)
{
    for (int j = 1; j <= boundaries.size; ++j) boundaries.at(j) = static_cast<double>(j - 1) * step + lowest;
}

void fill_pdf(DoubleArray& pdf, const DoubleArray& cpdf)
{
    for (int j = 1; j <= pdf.size; ++j) pdf.at(j) = cpdf.at(j + 1) - cpdf.at(j);
}

bool fast_cpdf(Kernel kernel, const mobility_fast::BarStep& step, double* cpdf)
{
    switch (kernel) {
#if defined(KQ_INDS_SSE2_KERNELS)
    case Kernel::sse2:
        return mobility_fast::cpdf_sse2(step, cpdf);
#endif
#if defined(KQ_INDS_AVX2_KERNELS)
    case Kernel::avx512:  // no wider form of its own: every AVX-512 processor has AVX2
    case Kernel::avx2:
        return mobility_fast::cpdf_avx2(step, cpdf);
#endif
#if defined(KQ_INDS_NEON_KERNELS)
    case Kernel::neon:
        return mobility_fast::cpdf_neon(step, cpdf);
#endif
    default:  // also where this build has no vector form of its own
        return mobility_fast::cpdf_portable(step, cpdf);
    }
}

}  // namespace mobility_steps

namespace {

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
    return mobility_steps::fast_cpdf(kernel, step, cpdf.data);
}

}  // namespace kq
