// The Mobility Oscillator: where a bar's close lies in the distribution of
// the prices of its window, measured against the window's most probable bin.
#ifndef KQ_INDS_INDICATORS_MOBILITY_MOBILITY_H
#define KQ_INDS_INDICATORS_MOBILITY_MOBILITY_H

#include "core/double_array.h"
#include "core/status.h"
#include "simd/kernel.h"

namespace kq {

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out);

// The same call with a chosen kernel (one that runs here), so tests and
// benchmarks can set each against the reference. All give the same bits:
// `reference` fills the whole T Matrix at every bar and sums its rows; the
// others keep it as a ring of columns, one per window bar, compute only the
// entering bar's column while Highest and Lowest keep their bits, and sum
// across boundaries at once.
Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out, Kernel kernel);

// Which of the fast forms serves the bars: the one faster at these
// settings, or one named, so that tests and benchmarks can hold each to the
// reference. Both give the reference's bits. The column ring keeps the T
// Matrix; the candidate rows fold only the rows a bar's output reads, the
// peak's among them found from an estimate of every bin with a proven error
// bound, and leave any bar they cannot vouch for to the ring.
enum class MobilityForm { by_setting, column_ring, candidate_rows };

Status mobility_oscillator(const double* high, const double* low, const double* close, int size, int period,
                           int resolution, double* out, Kernel kernel, MobilityForm form);

// One bar's distribution with a chosen kernel, from nothing kept: the share
// of each window bar at or below each boundary, then CPDF from them. False,
// with CPDF not written, at a window bar whose high is not at or above its
// low. The reference fills `shares` (the T Matrix) by rows, the others by
// columns; the windows must be as large as its columns.
bool fill_distribution(Kernel kernel, DoubleArray& cpdf, DoubleMatrix& shares, const DoubleArray& boundaries,
                       const PrependWindow& high_window, const PrependWindow& low_window);

// Statuses of get_bin_value; its caller turns them into log messages.
namespace bin_status {
inline constexpr int found = 0;
inline constexpr int sizes_differ = -1;
inline constexpr int below_first_boundary = -2;  // or a NaN price
inline constexpr int above_last_boundary = -3;
inline constexpr int not_found = -4;
}  // namespace bin_status

// The probability of the bin holding `price`: bin i is B(i) <= price < B(i+1),
// and a price on the last boundary belongs to the last bin. Needs one more
// boundary than probabilities (else sizes_differ) and at least one bin. On
// any status but `found` the result is -1.0.
double get_bin_value(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status);

// The refusal message of a status other than `found`.
const char* bin_status_message(int status);

// The largest probability and its 1-based index; ties go to the lowest index
// and a NaN is never taken over element 1. Needs at least one element.
double get_peak_value(const DoubleArray& probabilities, int& index);

// The one refusal that carries numbers. It is bounded to the 255 characters
// that fit: a close too large for "%f" to print in full is cut off, the tag,
// index and leading digits intact.
Status cpfd_refusal(int bar, double close);

}  // namespace kq

#endif
