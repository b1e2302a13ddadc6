// The Mobility Oscillator's bin lookup and peak bin, and its messages.
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_steps.h"

namespace kq {

namespace mobility_steps {

// True means the answer is settled, with `result` -1.0 on failure; false leaves `status` at found
// and `result` untouched, for bin_by_search to finish.
bool bin_decided_before_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities,
                               int& status, double& result)
{
    const int n = boundaries.size;
    status = bin_status::found;
    // Sizes are compared before any element is read. The negated test sends a NaN price to
    // below_first_boundary. A price equal to the last boundary belongs to bin n - 1, which the
    // search's strict upper test would miss.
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

double bin_by_search(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status)
{
    for (int i = 1; i <= boundaries.size - 1; ++i) {
        // Bins are half-open: with boundaries 10, 20, 30, a price of 20 fails bin 1 (20 < 20) and
        // gets bin 2. A zero-width bin accepts no price.
        if (!(boundaries.at(i) > price) && price < boundaries.at(i + 1)) return probabilities.at(i);
    }
    // Reached when no bin accepts the price, as a NaN boundary can cause.
    status = bin_status::not_found;
    return -1.0;
}

}  // namespace mobility_steps

double get_bin_value(double price, const DoubleArray& boundaries, const DoubleArray& probabilities, int& status)
{
    double result = 0.0;
    if (mobility_steps::bin_decided_before_search(price, boundaries, probabilities, status, result)) return result;
    return mobility_steps::bin_by_search(price, boundaries, probabilities, status);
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

// Meant for failures only: found would also get the default text.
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

Status cpfd_refusal(int bar, double close)
{
    return Status::formatted("Mobility Oscillator::CPFD(1) is not ZERO at Index %d, Close %f", bar, close);
}

}  // namespace kq
