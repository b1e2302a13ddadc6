// The containers every indicator computes in. All index from 1; all obtain
// their storage once, without throwing, and report a missing one through
// alloc_failed instead. Nothing here is ever copied or shared between calls.
//
// A container created `deferred` only records its size at creation, and
// whether that size could ever be served (see max_request_doubles); its
// storage is requested by the call's checks (core/checks.h) once every
// argument check has passed, and only if the call goes on to use it.
#ifndef KQ_INDS_CORE_DOUBLE_ARRAY_H
#define KQ_INDS_CORE_DOUBLE_ARRAY_H

#include <cstddef>
#include <cstdint>

namespace kq {

// Creation without a request: see above.
struct Deferred {
    explicit Deferred() = default;
};
inline constexpr Deferred deferred{};

// Sizes arrive as 64-bit counts so that a caller's `resolution + 1` or
// `rows * cols` is formed without signed overflow; a count outside the
// 32-bit size field is a failed allocation like any other.
class DoubleArray {
public:
    explicit DoubleArray(std::int64_t count);
    DoubleArray(std::int64_t count, Deferred);
    virtual ~DoubleArray();

    DoubleArray(const DoubleArray&) = delete;
    DoubleArray& operator=(const DoubleArray&) = delete;

    // No bounds check: callers guarantee 1 <= i <= size on obtained storage.
    double& at(int i) { return data[i - 1]; }
    double at(int i) const { return data[i - 1]; }

    double sum() const;
    double highest() const;
    double lowest() const;

    // A deferred array's request; false (and alloc_failed 1) when the
    // storage cannot be had. Nothing happens on a second call.
    bool obtain();

    const std::int32_t size;
    double* data;
    std::int32_t alloc_failed;

private:
    struct Storage {
        std::int32_t size;
        double* data;
        std::int32_t failed;
    };
    explicit DoubleArray(Storage storage);
    static Storage decide(std::int64_t count);
};

// Oldest value at index 1, newest at index size.
class AppendWindow final : public DoubleArray {
public:
    using DoubleArray::DoubleArray;
    ~AppendWindow() override = default;
    virtual void push(double value);
};

// Newest value at index 1, oldest at index size.
class PrependWindow final : public DoubleArray {
public:
    using DoubleArray::DoubleArray;
    ~PrependWindow() override = default;
    virtual void push(double value);
};

// Stored row by row. Created as (rows, cols), although cols is the first field.
class DoubleMatrix {
public:
    DoubleMatrix(std::int64_t row_count, std::int64_t col_count);
    DoubleMatrix(std::int64_t row_count, std::int64_t col_count, Deferred);
    virtual ~DoubleMatrix();

    DoubleMatrix(const DoubleMatrix&) = delete;
    DoubleMatrix& operator=(const DoubleMatrix&) = delete;

    double& at(int r, int c) { return data[offset(r, c)]; }
    double at(int r, int c) const { return data[offset(r, c)]; }

    // As DoubleArray::obtain.
    bool obtain();

    const std::int32_t cols;
    const std::int32_t rows;
    double* data;
    std::int32_t alloc_failed;

private:
    struct Storage {
        std::int32_t rows;
        std::int32_t cols;
        double* data;
        std::int32_t failed;
    };
    explicit DoubleMatrix(Storage storage);
    static Storage decide(std::int64_t row_count, std::int64_t col_count);

    // Widened first: a large matrix has offsets beyond the int range.
    std::ptrdiff_t offset(int r, int c) const { return static_cast<std::ptrdiff_t>(r - 1) * cols + (c - 1); }
};

}  // namespace kq

#endif
