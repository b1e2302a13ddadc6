#include "core/double_array.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/in_order.h"
#include "core/storage.h"

namespace kq {

namespace {

bool fits_size_field(std::int64_t count) { return count >= 0 && count <= std::numeric_limits<std::int32_t>::max(); }

// A count no request may ask for is refused without one.
bool servable(std::int64_t count) { return count <= max_request_doubles; }

// An empty array is valid and owns nothing; it makes no request.
double* request(std::int64_t count, std::int32_t& failed)
{
    if (count == 0) return nullptr;
    double* data = request_zeroed_doubles(static_cast<std::size_t>(count));
    if (data == nullptr) failed = 1;
    return data;
}

}  // namespace

DoubleArray::DoubleArray(std::int64_t count) : DoubleArray(decide(count)) { obtain(); }

DoubleArray::DoubleArray(std::int64_t count, Deferred) : DoubleArray(decide(count)) {}

// The size alone: whether any request could serve it.
DoubleArray::Storage DoubleArray::decide(std::int64_t count)
{
    if (!fits_size_field(count)) return Storage{0, nullptr, 1};
    return Storage{static_cast<std::int32_t>(count), nullptr, servable(count) ? 0 : 1};
}

bool DoubleArray::obtain()
{
    if (alloc_failed == 0 && data == nullptr) data = request(size, alloc_failed);
    return alloc_failed == 0;
}

DoubleArray::DoubleArray(Storage storage) : size(storage.size), data(storage.data), alloc_failed(storage.failed) {}

DoubleArray::~DoubleArray()
{
    if (data != nullptr) release_doubles(data);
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

DoubleMatrix::DoubleMatrix(std::int64_t row_count, std::int64_t col_count) : DoubleMatrix(decide(row_count, col_count))
{
    obtain();
}

DoubleMatrix::DoubleMatrix(std::int64_t row_count, std::int64_t col_count, Deferred)
    : DoubleMatrix(decide(row_count, col_count))
{
}

DoubleMatrix::DoubleMatrix(Storage storage)
    : cols(storage.cols), rows(storage.rows), data(storage.data), alloc_failed(storage.failed)
{
}

DoubleMatrix::Storage DoubleMatrix::decide(std::int64_t row_count, std::int64_t col_count)
{
    if (!fits_size_field(row_count) || !fits_size_field(col_count)) return Storage{0, 0, nullptr, 1};
    // Both factors are below 2^31, so the product cannot overflow 64 bits.
    return Storage{static_cast<std::int32_t>(row_count), static_cast<std::int32_t>(col_count), nullptr,
                   servable(row_count * col_count) ? 0 : 1};
}

bool DoubleMatrix::obtain()
{
    if (alloc_failed == 0 && data == nullptr) data = request(std::int64_t{rows} * cols, alloc_failed);
    return alloc_failed == 0;
}

DoubleMatrix::~DoubleMatrix()
{
    if (data != nullptr) release_doubles(data);
}

}  // namespace kq
