#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "export_call.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "kq_inds.h"
#include "scripted_storage.h"
#include "wandering_bars.h"

namespace kq::test {
namespace {

using Export = void (*)(double* const, double* const, int, int, double* const);

struct Index {
    Export function;
    const char* tag;
};

const Index rwihi{kq_rwihi, "RWIHI"};
const Index rwilo{kq_rwilo, "RWILO"};
const Index both[] = {rwihi, rwilo};

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
};

class RandomWalkIndex : public ExportTest {
protected:
    CallResult run(const Index& index, Bars bars, int period)
    {
        return run(index, bars, static_cast<int>(bars.high.size()), period);
    }

    CallResult run(const Index& index, Bars bars, int size, int period)
    {
        return call(size, [&](double* out) { index.function(bars.high.data(), bars.low.data(), size, period, out); });
    }
};

TEST_F(RandomWalkIndex, WorkedExamples)
{
    struct Case {
        Index index;
        Bars bars;
        int period;
        std::vector<double> expected;
    };
    const Bars example{{10, 11, 12, 11, 13, 14}, {8, 10, 9, 10, 11, 12}};
    // Only bars 1 to 5: the longest period leaves one rolling value.
    const Bars shortened{{11, 12, 11, 13, 14}, {10, 9, 10, 11, 12}};
    // sqrt(3) is inexact: (S / P) x Q, S x Q / P, S / (P / Q) and a numerator
    // divided term by term each end in a different last bit here.
    const Bars inexact{{10.6, 10.1, 11.7, 12.0}, {10.4, 9.3, 11.2, 11.8}};
    const Case cases[] = {
        {rwihi, example, 4, {kNoValue, kNoValue, kNoValue, 3 / 3.5, 4 / 3.5, 1.25}},
        {rwilo, example, 4, {kNoValue, kNoValue, kNoValue, 2 / 3.5, 2 / 3.5, 0.5}},
        {rwihi, shortened, 4, {kNoValue, kNoValue, kNoValue, 4 / 3.5, 1.25}},
        {rwilo, shortened, 4, {kNoValue, kNoValue, kNoValue, 2 / 3.5, 0.5}},
        {rwihi, inexact, 3, {kNoValue, kNoValue, 2.771281292110206, 3.1176914536239826}},
        {rwilo, inexact, 3, {kNoValue, kNoValue, 0.5773502691896265, 0.2309401076758498}},
    };
    for (const Case& c : cases) {
        const CallResult result = run(c.index, c.bars, c.period);
        EXPECT_TRUE(same_doubles(result.out, c.expected)) << c.index.tag << ", period " << c.period;
        EXPECT_EQ(result.log, std::nullopt);
    }
}

// Period 1: the bar's own distance over its own range.
TEST_F(RandomWalkIndex, PeriodOneIsOneOrNaN)
{
    for (const Index& index : both) {
        const CallResult result = run(index, {{5, 6, 4, 4.5, -1}, {4, 6, 3, 4.25, -3}}, 1);
        EXPECT_TRUE(same_doubles(result.out, {1.0, kNaN, 1.0, 1.0, 1.0})) << index.tag;
    }
}

TEST_F(RandomWalkIndex, ChecksInOrder)
{
    struct Case {
        int size;
        int period;
        const char* reason;
    };
    const Case cases[] = {
        {0, 3, "Passed in Array Size OR CMO Period is Zero"}, {10, 0, "Passed in Array Size OR CMO Period is Zero"},
        {0, 0, "Passed in Array Size OR CMO Period is Zero"}, {0, -1, "Passed in Array Size OR CMO Period is Zero"},
        {10, 10, "Period is too large for array size"},       {10, 11, "Period is too large for array size"},
        {10, INT_MAX, "Period is too large for array size"},  {-5, 3, "Period is too large for array size"},
        {10, -1, "Low Array Memory Allocation Failure"},      {10, INT_MIN, "Low Array Memory Allocation Failure"},
        {-5, -7, "Low Array Memory Allocation Failure"},
    };
    const Bars bars{repeated(10, 2.0), repeated(10, 1.0)};
    for (const Index& index : both) {
        for (const Case& c : cases) {
            EXPECT_TRUE(refused(run(index, bars, c.size, c.period), std::string(index.tag) + "::" + c.reason))
                << c.size << ", " << c.period;
        }
    }
}

// The extreme window is created first; both are created before the argument
// checks but looked at only after them. Only the straightforward form
// computes in them; the kernels ask for no storage at all.
TEST_F(RandomWalkIndex, ReportsEachWindowsStorageAfterTheArguments)
{
    struct Case {
        int failing_request;
        int period;
        const char* reason;
    };
    const Case cases[] = {
        {1, 2, "Low Array Memory Allocation Failure"},
        {2, 2, "High Low Diff Array Memory Allocation Failure"},
        {1, 6, "Period is too large for array size"},
        {2, 6, "Period is too large for array size"},
    };
    const Bars bars{{10, 11, 12, 11, 13, 14}, {8, 10, 9, 10, 11, 12}};
    const auto with = [&](WalkOf walk, int period, Kernel kernel) {
        return call(6, [&](double* out) {
            as_export(random_walk_index(walk, bars.high.data(), bars.low.data(), 6, period, out, kernel), out, 6);
        });
    };
    for (const WalkOf walk : {WalkOf::highs, WalkOf::lows}) {
        const std::string tag = walk == WalkOf::highs ? "RWIHI" : "RWILO";
        for (const Case& c : cases) {
            const FailingRequest refuse(c.failing_request);
            EXPECT_TRUE(refused(with(walk, c.period, Kernel::reference), tag + "::" + c.reason))
                << "request " << c.failing_request;
        }
        const int requests_before = storage_requests_made();
        EXPECT_EQ(with(walk, 2, fastest_kernel()).log, std::nullopt);
        EXPECT_EQ(storage_requests_made() - requests_before, fastest_kernel() == Kernel::reference ? 2 : 0);
    }
}

// With high equal to low everywhere, S and D are 0: a zero distance gives
// NaN, a positive one +inf. Rising, the high stands above the oldest low while
// the low never falls below the newest high; falling, the other way round.
TEST_F(RandomWalkIndex, FlatBarsDivideByZero)
{
    struct Case {
        const char* name;
        std::vector<double> points;
        std::vector<double> rwihi;
        std::vector<double> rwilo;
    };
    const Case cases[] = {
        {"constant", {7, 7, 7, 7, 7}, {kNoValue, kNoValue, kNaN, kNaN, kNaN}, {kNoValue, kNoValue, kNaN, kNaN, kNaN}},
        {"rising", {1, 2, 3, 4, 5}, {kNoValue, kNoValue, kInf, kInf, kInf}, {kNoValue, kNoValue, kNaN, kNaN, kNaN}},
        {"falling", {5, 4, 3, 2, 1}, {kNoValue, kNoValue, kNaN, kNaN, kNaN}, {kNoValue, kNoValue, kInf, kInf, kInf}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_doubles(run(rwihi, {c.points, c.points}, 3).out, c.rwihi)) << c.name;
        EXPECT_TRUE(same_doubles(run(rwilo, {c.points, c.points}, 3).out, c.rwilo)) << c.name;
    }
}

// A value depends on the period bars that end at it and nothing earlier.
TEST_F(RandomWalkIndex, ValueDependsOnlyOnItsWindow)
{
    const int size = 40;
    const int period = 6;
    const Bars bars{wandering_highs(size), wandering_lows(size)};
    for (const Index& index : both) {
        const CallResult full = run(index, bars, period);
        for (int skip = 1; skip <= size - period - 1; ++skip) {
            const CallResult later = run(index, {tail(bars.high, skip), tail(bars.low, skip)}, period);
            EXPECT_TRUE(same_doubles(tail(later.out, period - 1), tail(full.out, period - 1 + skip)))
                << index.tag << " without the first " << skip << " bars";
        }
    }
}

// The NaN's range enters S for exactly the slots whose window holds it.
TEST_F(RandomWalkIndex, NaNPoisonsTheWindowsHoldingIt)
{
    const int period = 4;
    const int nan_bar = 9;
    const Bars clean{wandering_highs(20), wandering_lows(20)};
    for (const Index& index : both) {
        std::vector<double> expected = run(index, clean, period).out;
        for (int t = nan_bar; t < nan_bar + period; ++t) expected[static_cast<std::size_t>(t)] = kNaN;
        for (const bool in_high : {true, false}) {
            Bars bars = clean;
            (in_high ? bars.high : bars.low)[nan_bar] = kNaN;
            EXPECT_TRUE(same_doubles(run(index, bars, period).out, expected))
                << index.tag << (in_high ? ", NaN high" : ", NaN low");
        }
    }
}

}  // namespace
}  // namespace kq::test
