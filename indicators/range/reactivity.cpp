// Reactivity: the midpoint's change over the window, weighted by the bar's
// share of the window's total range and divided by the bar's third-series
// value relative to that series' window mean.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "call_frame.h"
#include "error_log.h"
#include "range.h"
#include "storage.h"

namespace kq {

namespace {

constexpr const char* allocation_error = "REACTIVITY::Memory Allocation Error";

struct Release {
    void operator()(double* data) const { release_doubles(data); }
};

using Buffer = std::unique_ptr<double[], Release>;

// A count below 1, or one whose byte size one request cannot express (a
// 32-bit target), gets no buffer. No byte count is ever formed in int.
Buffer request_buffer(int count)
{
    constexpr std::int64_t max_count =
        static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double));
    const std::int64_t wanted = count;
    if (wanted < 1 || wanted > max_count) return Buffer(nullptr);
    return Buffer(request_zeroed_doubles(static_cast<std::size_t>(wanted)));
}

}  // namespace

void reactivity(const double* high, const double* low, const double* third, int size, int period, double* out)
{
    // A negative period passes the first two checks, and everything after
    // them needs a window of at least one bar. It is refused the way the
    // window indicators refuse it, as storage that cannot be had, and before
    // any is requested.
    if (rejected(out, size,
                 {
                     {size == 0 || period == 0, "REACTIVITY::Passed in Array Size OR Period is Zero"},
                     {period >= size, "REACTIVITY::Period is too large for array size"},
                     {period < 0, allocation_error},
                 }))
        return;

    // The range buffer first, so that the midpoint buffer is released first.
    Buffer range_buffer = request_buffer(size);
    if (!range_buffer) {
        fail(out, size, allocation_error);
        return;
    }
    Buffer midpoint_buffer = request_buffer(size);
    if (!midpoint_buffer) {
        range_buffer.reset();
        fail(out, size, allocation_error);
        return;
    }
    double* const range = range_buffer.get();
    double* const midpoint = midpoint_buffer.get();

    for (int bar = 0; bar < size; ++bar) midpoint[bar] = (high[bar] + low[bar]) * 0.5;
    for (int bar = 0; bar < size; ++bar) range[bar] = high[bar] - low[bar];

    for (int bar = 0; bar < period; ++bar) out[bar] = NO_VALUE;

    const double bars = static_cast<double>(period);
    for (int bar = period; bar < size; ++bar) {
        const int oldest = bar - period + 1;

        // Both sums start from +0.0 and run from the newest bar back.
        double third_sum = 0.0;
        for (int i = bar; i >= oldest; --i) third_sum += third[i];
        const double relative_third = third[bar] / (third_sum / bars);

        double range_sum = 0.0;
        for (int i = bar; i >= oldest; --i) range_sum += range[i];

        const double midpoint_change = midpoint[bar] - midpoint[bar - period];
        out[bar] = ((range[bar] / range_sum) / relative_third) * midpoint_change;
    }
}

}  // namespace kq
