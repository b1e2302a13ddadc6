// The fast forms of the Mobility Oscillator's heavy steps, bit for bit what
// the plain forms give: the window's Highest, and CPDF(j) for every boundary
// straight from the two windows, without storing the T shares.
#ifndef KQ_INDS_INDICATORS_MOBILITY_FAST_H
#define KQ_INDS_INDICATORS_MOBILITY_FAST_H

// The vector kernels need GCC or Clang (intrinsics and target attributes) on
// x86 with SSE2, which x86-64 always has; elsewhere only the portable one.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define KQ_INDS_X86_KERNELS 1
#else
#define KQ_INDS_X86_KERNELS 0
#endif

namespace kq::mobility_fast {

// What DoubleArray::highest gives for `count` >= 1 values.
double highest(const double* values, int count);

// Each writes cpdf[0 ... count - 1] from boundaries[0 ... count - 1] and the
// windows' `bars` highs and lows (newest first), and returns true; or false,
// leaving cpdf as it was, when some window bar has not high >= low.
bool cpdf_portable(const double* boundaries, int count, const double* highs, const double* lows, int bars,
                   double* cpdf);
#if KQ_INDS_X86_KERNELS
bool cpdf_sse2(const double* boundaries, int count, const double* highs, const double* lows, int bars, double* cpdf);
// Only on a processor with AVX2.
bool cpdf_avx2(const double* boundaries, int count, const double* highs, const double* lows, int bars, double* cpdf);
#endif

}  // namespace kq::mobility_fast

#endif
