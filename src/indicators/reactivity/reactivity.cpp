// Reactivity: the midpoint's change over the window, weighted by the bar's
// share of the window's total range and divided by the bar's third-series
// value relative to that series' window mean.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/checks.h"
#include "core/in_order.h"
#include "core/no_value.h"
#include "core/storage.h"
#include "indicators/reactivity/reactivity.h"
#include "indicators/reactivity/reactivity_sweep.h"

namespace kq {

namespace {

constexpr const char* allocation_error = "REACTIVITY::Memory Allocation Error";

struct Release {
    void operator()(double* data) const { release_doubles(data); }
};

using Buffer = std::unique_ptr<double[], Release>;

// A count below 1, or one no request may ask for, gets no buffer. No byte
// count is ever formed in int.
Buffer request_buffer(int count)
{
    const std::int64_t wanted = count;
    if (wanted < 1 || wanted > max_request_doubles) return Buffer(nullptr);
    return Buffer(request_zeroed_doubles(static_cast<std::size_t>(wanted)));
}

}  // namespace

Status reactivity(const double* high, const double* low, const double* third, int size, int period, double* out)
{
    return reactivity(high, low, third, size, period, out, chosen_kernel());
}

Status reactivity(const double* high, const double* low, const double* third, int size, int period, double* out,
                  Kernel kernel)
{
    // A negative period passes the first two checks, and everything after
    // them needs a window of at least one bar. It is refused the way the
    // window indicators refuse it, as storage that cannot be had, and before
    // any is requested.
    if (Status refusal = first_refusal({
            {size == 0 || period == 0, "REACTIVITY::Passed in Array Size OR Period is Zero"},
            {period >= size, "REACTIVITY::Period is too large for array size"},
            {period < 0, allocation_error},
        });
        !refusal)
        return refusal;

    // The buffers below are the straightforward form, and the reference every
    // faster kernel is tested against bit for bit. The kernels work out each
    // range and midpoint where they need it, so they ask for no buffer; a
    // size that no request could serve is refused on either path alike.
    if (std::int64_t{size} > max_request_doubles) return Status::refusal(allocation_error);
    if (kernel != Kernel::reference) {
        for (int bar = 0; bar < period; ++bar) out[bar] = NO_VALUE;
        sweep_with<ReactivitySweep>(kernel, ReactivityInputs{high, low, third, period, out}, period, size);
        return Status();
    }

    // The range buffer first, so that the midpoint buffer is released first.
    Buffer range_buffer = request_buffer(size);
    if (!range_buffer) {
        return Status::refusal(allocation_error);
    }
    Buffer midpoint_buffer = request_buffer(size);
    if (!midpoint_buffer) {
        range_buffer.reset();
        return Status::refusal(allocation_error);
    }
    double* const range = range_buffer.get();
    double* const midpoint = midpoint_buffer.get();

    for (int bar = 0; bar < size; ++bar) midpoint[bar] = in_order_add(high[bar], low[bar]) * 0.5;
    for (int bar = 0; bar < size; ++bar) range[bar] = high[bar] - low[bar];

    for (int bar = 0; bar < period; ++bar) out[bar] = NO_VALUE;

    const double bars = static_cast<double>(period);
    for (int bar = period; bar < size; ++bar) {
        const int oldest = bar - period + 1;

        // Both sums start from +0.0 and run from the newest bar back, the
        // running sum the first operand.
        double third_sum = 0.0;
        for (int i = bar; i >= oldest; --i) third_sum = in_order_add(third_sum, third[i]);
        const double relative_third = third[bar] / (third_sum / bars);

        double range_sum = 0.0;
        for (int i = bar; i >= oldest; --i) range_sum = in_order_add(range_sum, range[i]);

        const double midpoint_change = midpoint[bar] - midpoint[bar - period];
        // As written, where both factors are NaN: the share's NaN is the product's.
        out[bar] = in_order_mul((range[bar] / range_sum) / relative_third, midpoint_change);
    }
    return Status();
}

}  // namespace kq
