/*
 * Exercises the one-based double containers and the checks that obtain their storage. Values go in
 * through fill, pushes or direct writes, and come back through contents, sum, highest and lowest.
 * Failures come in two kinds: sizes refused without asking for storage, and requests that
 * FailingRequest turns down. Reading storage_requests_made() before and after tells the two apart,
 * and taking the difference keeps requests from earlier tests out of the result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/checks.h"
#include "core/double_array.h"
#include "core/storage.h"
#include "export_call.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

// Elements count from 1 and the vector from 0, so element i takes values[i - 1]. The vector must
// hold at least container.size values, because operator[] does not check its index.
template <class Container> void fill(Container& container, const std::vector<double>& values)
{
    for (int i = 1; i <= container.size; ++i) container.at(i) = values[static_cast<std::size_t>(i - 1)];
}

template <class Container> std::vector<double> contents(const Container& container)
{
    std::vector<double> values;
    for (int i = 1; i <= container.size; ++i) values.push_back(container.at(i));
    return values;
}

TEST(DoubleArray, StartsAsZeros)
{
    const DoubleArray array(3);
    ASSERT_EQ(array.alloc_failed, 0);
    EXPECT_EQ(array.size, 3);
    EXPECT_TRUE(same_doubles(contents(array), {0.0, 0.0, 0.0}));
    EXPECT_TRUE(same_doubles({array.sum(), array.highest(), array.lowest()}, {0.0, 0.0, 0.0}));
}

TEST(DoubleArray, EmptyIsValidAndMakesNoRequest)
{
    const int before = storage_requests_made();
    const DoubleArray array(0);
    EXPECT_EQ(array.alloc_failed, 0);
    EXPECT_EQ(array.size, 0);
    EXPECT_TRUE(same_doubles({array.sum()}, {0.0}));
    EXPECT_EQ(storage_requests_made(), before);
}

TEST(DoubleArray, UnservableSizesFailWithoutARequest)
{
    // The sums are formed in 64 bits because INT_MAX + 1 would overflow an int. A count cut down
    // to int before it is checked could pass as some other size.
    for (const std::int64_t count : {std::int64_t{-1}, std::int64_t{INT_MIN}, std::int64_t{INT_MAX} + 1,
                                     std::int64_t{INT_MAX}, max_request_doubles + 1}) {
        const int before = storage_requests_made();
        const AppendWindow window(count);
        EXPECT_EQ(window.alloc_failed, 1) << count;
        EXPECT_EQ(storage_requests_made(), before) << count;
    }
}

TEST(DoubleArray, RefusedRequestSetsTheFlag)
{
    const FailingRequest refuse_first(1);
    const PrependWindow window(3);
    EXPECT_EQ(window.alloc_failed, 1);
}

TEST(DoubleArray, SumAddsFromElementOneAndStartsAtPositiveZero)
{
    struct Case {
        std::vector<double> elements;
        double sum;
    };
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 lies halfway and rounds back to 1e16, while 1 + 1
    // = 2 is added whole. A start at +0.0 turns a sum of negative zeros into +0.0, since 0.0 +
    // -0.0 is 0.0 when rounding to nearest.
    const Case cases[] = {
        {{1e16, 1.0, 1.0}, 1e16},      // each 1 is lost against 1e16 ...
        {{1.0, 1.0, 1e16}, 1e16 + 2},  // ... unless added first
        {{-0.0, -0.0}, 0.0},          {{-0.0}, 0.0}, {{1.0, kNaN, 2.0}, kNaN},
    };
    for (const Case& c : cases) {
        DoubleArray array(static_cast<std::int64_t>(c.elements.size()));
        fill(array, c.elements);
        EXPECT_TRUE(same_doubles({array.sum()}, {c.sum}));
    }
}

TEST(DoubleArray, HighestAndLowestFollowTheirNaNRules)
{
    struct Case {
        std::vector<double> elements;
        double highest;
        double lowest;
    };
    // The values fit a scan from element 1. For highest, a value replaces the running one unless
    // the running one is >= it, so a NaN gets in and the next value pushes it out: 1, NaN, 0 ends
    // at 0. For lowest, a value must be < the running one, so a later NaN is passed over but a
    // leading NaN stays.
    const Case cases[] = {
        {{1.0, kNaN, 2.0}, 2.0, 1.0},
        {{1.0, 2.0, kNaN}, kNaN, 1.0},
        {{kNaN, 1.0}, 1.0, kNaN},
        {{1.0, kNaN, 0.0}, 0.0, 0.0},
        {{1.0, kNaN}, kNaN, 1.0},
        {{5.0, 5.0}, 5.0, 5.0},
        {{7.0}, 7.0, 7.0},
        {{kNaN}, kNaN, kNaN},
        {{-0.0, 0.0}, -0.0, -0.0},  // ties keep the running value, sign included
        {{0.0, -0.0}, 0.0, 0.0},
        {{3.0, 9.0, -2.0, 4.0}, 9.0, -2.0},
    };
    for (const Case& c : cases) {
        DoubleArray array(static_cast<std::int64_t>(c.elements.size()));
        fill(array, c.elements);
        EXPECT_TRUE(same_doubles({array.highest(), array.lowest()}, {c.highest, c.lowest}))
            << ::testing::PrintToString(c.elements);
    }
}

TEST(Windows, PushDropsTheOldestValue)
{
    AppendWindow append(3);
    PrependWindow prepend(3);
    // The same fill means opposite ages: element 1 is the oldest in the AppendWindow, while the
    // last element is the oldest in the PrependWindow. Pushing 4 therefore drops the 1 from the
    // first and the 3 from the second.
    fill(append, {1.0, 2.0, 3.0});
    fill(prepend, {1.0, 2.0, 3.0});
    append.push(4.0);
    prepend.push(4.0);
    EXPECT_TRUE(same_doubles(contents(append), {2.0, 3.0, 4.0}));
    EXPECT_TRUE(same_doubles(contents(prepend), {4.0, 1.0, 2.0}));
}

TEST(Windows, SizeOnePushReplacesTheOnlyElement)
{
    // With one element the newest and oldest places coincide. The signs are chosen so that a
    // leftover starting zero would show: as the lowest beside 8.5, and as the highest beside -3.0.
    AppendWindow append(1);
    PrependWindow prepend(1);
    append.push(8.5);
    prepend.push(-3.0);
    EXPECT_TRUE(same_doubles({append.at(1), append.highest(), append.lowest()}, {8.5, 8.5, 8.5}));
    EXPECT_TRUE(same_doubles({prepend.at(1), prepend.highest(), prepend.lowest()}, {-3.0, -3.0, -3.0}));
}

TEST(Windows, KeepTheLastValuesPushed)
{
    AppendWindow append(4);
    PrependWindow prepend(4);
    // Ten pushes through four places must clear out the four starting zeros and then the values 1
    // to 6.
    for (int value = 1; value <= 10; ++value) {
        append.push(value);
        prepend.push(value);
    }
    EXPECT_TRUE(same_doubles(contents(append), {7.0, 8.0, 9.0, 10.0}));
    EXPECT_TRUE(same_doubles(contents(prepend), {10.0, 9.0, 8.0, 7.0}));
}

TEST(DoubleMatrix, StoresRowByRow)
{
    DoubleMatrix matrix(2, 3);
    ASSERT_EQ(matrix.alloc_failed, 0);
    EXPECT_EQ(matrix.rows, 2);
    EXPECT_EQ(matrix.cols, 3);
    EXPECT_TRUE(same_doubles(std::vector<double>(matrix.data, matrix.data + 6), repeated(6, 0.0)));
    // Row and column count from 1, so (r, c) lies at data[(r - 1) * cols + c - 1]: (2, 1) at 3 and
    // (1, 3) at 2. Storing column by column would put them at 1 and 4 instead.
    matrix.at(2, 1) = 21.0;
    matrix.at(1, 3) = 13.0;
    EXPECT_EQ(matrix.data[3], 21.0);
    EXPECT_EQ(matrix.data[2], 13.0);
}

TEST(DoubleMatrix, UnservableShapesFailWithoutARequest)
{
    struct Case {
        std::int64_t rows;
        std::int64_t cols;
    };
    // The product alone cannot decide. INT_MIN times INT_MIN is a positive 2^62, so each
    // dimension's sign matters, and 65536 times 65536 is 2^32, which would wrap to 0 in 32 bits
    // and look like a valid empty shape.
    const Case cases[] = {
        {-1, 3},
        {3, -1},
        {INT_MIN, INT_MIN},
        {std::int64_t{INT_MAX} + 1, 1},
        {INT_MAX, INT_MAX},
        {(max_request_doubles + 1) / 4, 4},
        {65536, 65536},
    };
    for (const Case& c : cases) {
        const int before = storage_requests_made();
        const DoubleMatrix matrix(c.rows, c.cols);
        EXPECT_EQ(matrix.alloc_failed, 1) << c.rows << " x " << c.cols;
        EXPECT_EQ(storage_requests_made(), before) << c.rows << " x " << c.cols;
    }
}

// Created deferred, a container only decides whether its size could be
// served; its storage comes with obtain, once, and a refused request leaves
// it failed for good.
TEST(DoubleArray, DeferredCreationRequestsNothingUntilObtained)
{
    const int before = storage_requests_made();
    PrependWindow window(3, deferred);
    DoubleMatrix matrix(2, 3, deferred);
    const AppendWindow too_large(max_request_doubles + 1, deferred);
    EXPECT_EQ(storage_requests_made(), before);
    EXPECT_EQ(window.alloc_failed, 0);
    EXPECT_EQ(too_large.alloc_failed, 1);

    ASSERT_TRUE(window.obtain());
    // Obtaining again succeeds without a new request, so the window and the matrix together
    // account for exactly two.
    ASSERT_TRUE(window.obtain());
    ASSERT_TRUE(matrix.obtain());
    EXPECT_EQ(storage_requests_made(), before + 2);
    EXPECT_TRUE(same_doubles(contents(window), {0.0, 0.0, 0.0}));
    EXPECT_EQ(matrix.at(2, 3), 0.0);

    PrependWindow refused_window(3, deferred);
    {
        // The refused request is counted too, making three in all. The obtain after this block
        // fails without adding a fourth, even though the refusal was set up only for the block.
        const FailingRequest refuse_next(1);
        EXPECT_FALSE(refused_window.obtain());
    }
    EXPECT_FALSE(refused_window.obtain());
    EXPECT_EQ(refused_window.alloc_failed, 1);
    EXPECT_EQ(storage_requests_made(), before + 3);
}

// Argument checks and sizes refused outright are settled before any request,
// so such a refusal commits no memory and names the same container
// everywhere; only then are the used containers obtained, in creation order.
TEST(StorageChecks, RequestOnlyAfterEverythingDecidedWithout)
{
    struct Case {
        const char* what;
        bool argument_fails;
        std::int64_t second_count;
        bool first_used;
        int failing_request;  // 0 for none
        const char* message;  // nullptr for none
        int requests;
    };
    // In "second too large" the first container stands earlier in the list, yet no request may be
    // made, so the whole list is looked at before any storage is obtained. In "first unused" the
    // first container is skipped, which makes request 1 the second container's.
    const Case cases[] = {
        {"argument", true, 3, true, 0, "argument", 0},
        {"second too large", false, max_request_doubles + 1, true, 1, "second", 0},
        {"first refused", false, 3, true, 1, "first", 1},
        {"second refused", false, 3, true, 2, "second", 2},
        {"both obtained", false, 3, true, 0, nullptr, 2},
        {"first unused", false, 3, false, 1, "second", 1},
    };
    for (const Case& c : cases) {
        DoubleArray first(3, deferred);
        DoubleMatrix second(c.second_count, 1, deferred);
        const int before = storage_requests_made();
        // No case makes more than two requests, so refusing the 1000th refuses none.
        const FailingRequest refuse(c.failing_request == 0 ? 1000 : c.failing_request);
        const Status status = first_refusal({
            {c.argument_fails, "argument"},
            {storage_of(first, c.first_used), "first"},
            {storage_of(second), "second"},
        });
        if (c.message == nullptr)
            EXPECT_TRUE(status.ok()) << c.what;
        else
            EXPECT_STREQ(status.message(), c.message) << c.what;
        EXPECT_EQ(storage_requests_made() - before, c.requests) << c.what;
    }
}

TEST(DoubleMatrix, EmptyShapesAreValid)
{
    // A zero in either dimension gives a valid matrix without elements; only negative or oversized
    // dimensions count as failures.
    const DoubleMatrix no_rows(0, 5);
    const DoubleMatrix no_cols(5, 0);
    EXPECT_EQ(no_rows.alloc_failed, 0);
    EXPECT_EQ(no_cols.alloc_failed, 0);
}

}  // namespace
}  // namespace kq::test
