#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "export_call.h"
#include "kq_inds.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

constexpr const char* kZeroPeriod = "DCYCLE_CMO::Computed Period is Zero";
constexpr const char* kPositiveStorage = "DCYCLE_CMO::Positive Momentum Array Memory Allocation Failure";
constexpr const char* kNegativeStorage = "DCYCLE_CMO::Negative Meomentum Array Memory Allocation Failure";

struct Case {
    std::vector<double> series;
    std::vector<int> cycles;
    std::vector<double> expected;
    const char* message;  // the logged line, nullptr for none
};

class DynamicCycleCmo : public ExportTest {
protected:
    CallResult dcycle(std::vector<double> series, std::vector<int> cycles)
    {
        const int size = static_cast<int>(series.size());
        return call(size, [&](double* out) { kq_dCycleCmo(series.data(), cycles.data(), size, out); });
    }

    CallResult cmo(std::vector<double> series, int period)
    {
        const int size = static_cast<int>(series.size());
        return call(size, [&](double* out) { kq_cmo(series.data(), size, period, out); });
    }

    void expect_case(const Case& c)
    {
        const CallResult result = dcycle(c.series, c.cycles);
        ::testing::Message cycles;
        for (const int cycle : c.cycles) cycles << cycle << " ";
        EXPECT_TRUE(same_doubles(result.out, c.expected)) << "cycles " << cycles;
        EXPECT_EQ(result.log, c.message ? std::optional(std::string(c.message) + "\n") : std::nullopt)
            << "cycles " << cycles;
    }
};

const std::vector<double> kSeries{10, 11, 10, 12, 12, 11, 14};  // moves +1, -1, +2, 0, -1, +3
const std::vector<double> kFailed = repeated(7, 0.0);
const std::vector<double> kTwoMoveWindows{kNoValue, kNoValue, 0.0, 33.33333333333333, 100.0, -100.0, 50.0};
const std::vector<double> kThreeMoveWindows{kNoValue,          kNoValue,          kNoValue, 50.0,
                                            33.33333333333333, 33.33333333333333, 50.0};

std::vector<int> constant(int cycle) { return std::vector<int>(7, cycle); }

TEST_F(DynamicCycleCmo, WorkedExampleBuildsAPairOfWindowsPerValuedBar)
{
    const int requests_before = storage_requests_made();
    const StorageWatch watch;
    const CallResult result = dcycle({10, 11, 10, 12, 12, 11}, {4, 4, 4, 6, 2, 5});
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, 0.0, 50.0, 100.0, -100.0}));
    EXPECT_EQ(result.log, std::nullopt);
    EXPECT_EQ(storage_requests_made() - requests_before, 8) << "two windows for each of bars 2 to 5";
    EXPECT_EQ(watch.peak_blocks_held(), 2) << "each bar's windows are gone before the next bar's";
}

TEST_F(DynamicCycleCmo, Cycles)
{
    const Case cases[] = {
        // A half cycle below zero is a window that cannot be had; -1 to 1 give no window at all.
        {kSeries, constant(-3), kFailed, kPositiveStorage},
        {kSeries, constant(-2), kFailed, kPositiveStorage},
        {kSeries, constant(-1), kFailed, kZeroPeriod},
        {kSeries, constant(0), kFailed, kZeroPeriod},
        {kSeries, constant(1), kFailed, kZeroPeriod},
        // Half cycles truncate, and a half cycle of 1 counts as 2.
        {kSeries, constant(2), kTwoMoveWindows, nullptr},
        {kSeries, constant(3), kTwoMoveWindows, nullptr},
        {kSeries, constant(4), kTwoMoveWindows, nullptr},
        {kSeries, constant(5), kTwoMoveWindows, nullptr},
        {kSeries, constant(6), kThreeMoveWindows, nullptr},
        {kSeries, constant(7), kThreeMoveWindows, nullptr},
        {kSeries, constant(8), {kNoValue, kNoValue, kNoValue, kNoValue, 50.0, 0.0, 66.66666666666666}, nullptr},
        // A window may reach back to bar 0 and no further; warm-up bars need not be a prefix.
        {kSeries, {4, 4, 4, 4, 8, 4, 4}, {kNoValue, kNoValue, 0.0, 33.33333333333333, 50.0, -100.0, 50.0}, nullptr},
        {kSeries,
         {4, 4, 4, 4, 10, 4, 4},
         {kNoValue, kNoValue, 0.0, 33.33333333333333, kNoValue, -100.0, 50.0},
         nullptr},
        {kSeries,
         {4, 4, 4, 4, 2'000'000'000, 4, 4},
         {kNoValue, kNoValue, 0.0, 33.33333333333333, kNoValue, -100.0, 50.0},
         nullptr},
        // A bad cycle at the last bar zeroes the values already written.
        {kSeries, {4, 4, 4, 4, 4, 4, 1}, kFailed, kZeroPeriod},
        {kSeries, {4, 4, 4, 4, 4, 4, -1}, kFailed, kZeroPeriod},
        {kSeries, {4, 4, 4, 4, 4, 4, -2}, kFailed, kPositiveStorage},
        {kSeries, {4, 4, 4, 4, 4, 4, INT_MIN}, kFailed, kPositiveStorage},
        // A zero period fails even at a bar that would have been warm-up.
        {kSeries, {4, 0, 4, 4, 4, 4, 4}, kFailed, kZeroPeriod},
    };
    for (const Case& c : cases) expect_case(c);
}

// Flat windows divide 0 by 0. A NaN price makes its two moves count as no
// movement at all, so only a window holding nothing else is NaN.
TEST_F(DynamicCycleCmo, FlatAndNaNMovesAreNoMovement)
{
    const std::vector<int> half_two(6, 4);
    const Case cases[] = {
        {{3, 3, 3, 4, 4, 4}, half_two, {kNoValue, kNoValue, kNaN, 100.0, 100.0, kNaN}, nullptr},
        {{1, 2, kNaN, 4, 5, 6}, half_two, {kNoValue, kNoValue, 100.0, kNaN, 100.0, 100.0}, nullptr},
        {{6, 5, kNaN, 3, 2, 1}, half_two, {kNoValue, kNoValue, -100.0, kNaN, -100.0, -100.0}, nullptr},
        // One-sided windows give exactly +-100, whatever the sizes of the moves.
        {{0.1, 0.3, 0.6, 1.0}, {6, 6, 6, 6}, {kNoValue, kNoValue, kNoValue, 100.0}, nullptr},
        {{1.0, 0.9, 0.6, 0.2, 0.2, 0.2},
         {6, 6, 6, 6, 6, 6},
         {kNoValue, kNoValue, kNoValue, -100.0, -100.0, -100.0},
         nullptr},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST_F(DynamicCycleCmo, ReportsEachWindowsStorageInCreationOrder)
{
    struct Refusal {
        int failing_request;
        const char* message;
    };
    const Refusal cases[] = {
        {1, kPositiveStorage},  // bar 2
        {2, kNegativeStorage},
        {5, kPositiveStorage},  // bar 4, after two bars got values
        {6, kNegativeStorage},
    };
    for (const Refusal& c : cases) {
        const FailingRequest refuse(c.failing_request);
        EXPECT_TRUE(refused(dcycle(kSeries, constant(4)), c.message)) << "request " << c.failing_request;
    }
}

// The sizes are read before anything else: no series is touched.
TEST_F(DynamicCycleCmo, SizeZeroLogsAndNegativeSizeDoesNothing)
{
    const CallResult zero = call(0, [](double* out) { kq_dCycleCmo(nullptr, nullptr, 0, out); });
    EXPECT_TRUE(zero.out.empty());
    EXPECT_EQ(zero.log, "DCYCLE_CMO::Passed in Array Size is Zero\n");

    const CallResult negative = call(-3, [](double* out) { kq_dCycleCmo(nullptr, nullptr, -3, out); });
    EXPECT_TRUE(negative.out.empty());
    EXPECT_EQ(negative.log, std::nullopt);
}

// With one half cycle throughout, the values are the fixed-period CMO's as
// long as no price is NaN (the two split a NaN move differently).
TEST_F(DynamicCycleCmo, ConstantCycleMatchesTheCmoAndStaysInRange)
{
    std::mt19937 generator(20240607);
    std::uniform_int_distribution<int> cents(-150, 150);
    std::vector<double> series{50.0};
    for (int i = 1; i < 150; ++i)
        series.push_back(i % 13 < 2 ? series.back() : series.back() + cents(generator) / 100.0);
    for (int cycle = 2; cycle <= 41; ++cycle) {
        const CallResult dynamic = dcycle(series, std::vector<int>(series.size(), cycle));
        EXPECT_TRUE(same_doubles(dynamic.out, cmo(series, std::max(cycle / 2, 2)).out)) << "cycle " << cycle;
    }

    std::uniform_int_distribution<int> cycle_lengths(2, 60);
    std::vector<int> cycles;
    for (std::size_t i = 0; i < series.size(); ++i) cycles.push_back(cycle_lengths(generator));
    for (const double value : dcycle(series, cycles).out) {
        EXPECT_TRUE(std::isnan(value) || value == kNoValue || (value >= -100.0 && value <= 100.0)) << value;
    }
}

}  // namespace
}  // namespace kq::test
