// Redundant (a trous) Haar transform: one detail scale, or the last smooth.
#include <cstdint>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/in_order.h"
#include "core/interruption.h"
#include "indicators/redundant_haar/redundant_haar.h"

namespace kq {

// Doubled in unsigned arithmetic, so a level of 31 or more wraps as 32-bit
// doubling does instead of overflowing a signed int.
int power_of_two(int level)
{
    if (level <= 0) return 1;
    if (level >= 32) return 0;
    return static_cast<int>(std::uint32_t{1} << level);
}

Status redunhaar(const double* series, int size, int scale, int levels, double* out)
{
    // Created before any check, from the arguments as passed; the containers
    // turn any unrepresentable count into a failed allocation.
    DoubleMatrix smooth(size, levels, deferred);
    DoubleArray detail(size, deferred);

    if (Status refusal = first_refusal({
            {size <= 3, "REDUNHAAR::Passed in Array Size is too small"},
            {levels < 1 || levels > 16, "REDUNHAAR::Passed in Resolution Level out of range"},
            {scale < 0 || scale > levels, "REDUNHAAR::Passed in Scale Required out of range"},
            {storage_of(smooth), "REDUNHAAR::Double Matrix corrupted"},
            {storage_of(detail), "REDUNHAAR::Double Array corrupted"},
        });
        !refusal)
        return refusal;

    // Row bar+1 belongs to bar `bar`; column pass+1 holds the smooth of `pass`.
    for (int pass = 0; pass < levels; ++pass) {
        if (interruption_requested()) return Status();
        const int lag = power_of_two(pass);
        const auto input = [&](int bar) { return pass == 0 ? series[bar] : smooth.at(bar + 1, pass); };
        for (int bar = 0; bar < size; ++bar) {
            // Bars closer to the start than the lag pair with the oldest bar.
            const int partner = bar >= lag ? bar - lag : 0;
            const double value = input(bar);
            double& averaged = smooth.at(bar + 1, pass + 1);
            // The bar's own value first: where both are NaN, its NaN is the smooth's.
            averaged = in_order_add(value, input(partner)) * 0.5;
            // From the stored smooth, so that detail + smooth gives back the input.
            detail.at(bar + 1) = value - averaged;
        }
        if (pass == scale) {
            for (int bar = 0; bar < size; ++bar) out[bar] = detail.at(bar + 1);
            return Status();
        }
    }

    for (int bar = 0; bar < size; ++bar) out[bar] = smooth.at(bar + 1, levels);
    return Status();
}

}  // namespace kq
