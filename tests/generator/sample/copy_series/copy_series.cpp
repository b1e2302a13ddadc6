/*
 * Copies series to out value by value, after refusing a size below 1 with out left untouched.
 */
#include "indicators/copy_series/copy_series.h"

#include "core/checks.h"

namespace kq {

Status copy_series(const double* series, int size, double* out)
{
    if (Status refusal = first_refusal({{size < 1, "COPY::Passed in Array Size is too small"}}); !refusal) return refusal;
    for (int bar = 0; bar < size; ++bar) out[bar] = series[bar];
    return Status();
}

}  // namespace kq
