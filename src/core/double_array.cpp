#include "core/double_array.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/in_order.h"
#include "core/storage.h"

namespace kq {

namespace {

constexpr std::int64_t max_request_count =
    static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double));

bool fits_size_field(std::int64_t count) { return count >= 0 && count <= std::numeric_limits<std::int32_t>::max(); }

// An empty array is valid and owns nothing; it makes no request.
double* obtain_doubles(std::int64_t count, std::int32_t& failed)
{
    failed = 0;
    if (count == 0) return nullptr;
    double* data = count <= max_request_count ? request_zeroed_doubles(static_cast<std::size_t>(count)) : nullptr;
    if (data == nullptr) failed = 1;
    return data;
}

}  // namespace

DoubleArray::DoubleArray(std::int64_t count) : DoubleArray(obtain(count)) {}

DoubleArray::Storage DoubleArray::obtain(std::int64_t count)
{
    if (!fits_size_field(count)) return Storage{0, nullptr, 1};
    Storage storage{static_cast<std::int32_t>(count), nullptr, 0};
    storage.data = obtain_doubles(count, storage.failed);
    return storage;
}

DoubleArray::DoubleArray(Storage storage) : size(storage.size), data(storage.data), alloc_failed(storage.failed) {}

DoubleArray::~DoubleArray()
{
    if (alloc_failed == 0) release_doubles(data);
}

// Starts from +0.0, so a window of -0.0 values sums to +0.0. The running
// total is the first operand: where it and the element are both NaN, its
// NaN, the earlier element's, goes on.
double DoubleArray::sum() const
{
    double total = 0.0;
    for (int i = 1; i <= size; ++i) total = in_order_add(total, at(i));
    return total;
}

// A NaN always takes over the running value and is itself replaced by the
// next element: the result is NaN exactly when the last element is.
double DoubleArray::highest() const
{
    double running = at(1);
    if (size == 1) return running;
    for (int i = 2; i <= size; ++i) {
        const double element = at(i);
        if (running < element || std::isnan(running) || std::isnan(element)) running = element;
    }
    return running;
}

// Only a number below the running value replaces it, so a NaN is never
// taken, and a NaN in element 1 stays the result.
double DoubleArray::lowest() const
{
    double running = at(1);
    for (int i = 1; i <= size; ++i) {
        const double element = at(i);
        if (running > element) running = element;
    }
    return running;
}

void AppendWindow::push(double value)
{
    for (int i = 1; i <= size - 1; ++i) at(i) = at(i + 1);
    at(size) = value;
}

void PrependWindow::push(double value)
{
    for (int i = size; i >= 2; --i) at(i) = at(i - 1);
    at(1) = value;
}

DoubleMatrix::DoubleMatrix(std::int64_t row_count, std::int64_t col_count) : DoubleMatrix(obtain(row_count, col_count))
{
}

DoubleMatrix::DoubleMatrix(Storage storage)
    : cols(storage.cols), rows(storage.rows), data(storage.data), alloc_failed(storage.failed)
{
}

DoubleMatrix::Storage DoubleMatrix::obtain(std::int64_t row_count, std::int64_t col_count)
{
    if (!fits_size_field(row_count) || !fits_size_field(col_count)) return Storage{0, 0, nullptr, 1};
    Storage storage{static_cast<std::int32_t>(row_count), static_cast<std::int32_t>(col_count), nullptr, 0};
    // Both factors are below 2^31, so the product cannot overflow 64 bits.
    storage.data = obtain_doubles(row_count * col_count, storage.failed);
    return storage;
}

DoubleMatrix::~DoubleMatrix()
{
    if (alloc_failed == 0) release_doubles(data);
}

}  // namespace kq
