#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "export_call.h"
#include "indicators/demark/demark.h"
#include "kq_inds.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

struct Case {
    std::vector<double> high;
    std::vector<double> low;
    int period;
    std::vector<double> expected;
};

class Demark : public ExportTest {
protected:
    CallResult demark(std::vector<double> high, std::vector<double> low, int period)
    {
        return demark(high, low, static_cast<int>(high.size()), period);
    }

    CallResult demark(std::vector<double> high, std::vector<double> low, int size, int period)
    {
        return call(size, [&](double* out) { kq_demark(high.data(), low.data(), size, period, out); });
    }

    void expect_values(const Case& c)
    {
        const CallResult result = demark(c.high, c.low, c.period);
        EXPECT_TRUE(same_doubles(result.out, c.expected)) << "period " << c.period;
        EXPECT_EQ(result.log, std::nullopt);
    }
};

TEST_F(Demark, WorkedExample)
{
    const CallResult result = demark({10, 11, 11, 12, 11}, {9, 8, 9, 10, 9}, 2);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, 50.0, 100.0, 50.0}));
    EXPECT_EQ(result.log, std::nullopt);
}

TEST_F(Demark, Values)
{
    const Case cases[] = {
        // The quotient comes before the scaling: 100 / 3 would end in ...336, 200 / 3 in ...67.
        {{10, 11, 11, 11}, {9, 9, 8, 7}, 3, {kNoValue, kNoValue, kNoValue, 33.33333333333333}},
        {{10, 11, 12, 12}, {9, 8, 8, 8}, 3, {kNoValue, kNoValue, kNoValue, 66.66666666666666}},
        // Period 1 sees its own bar only: a rise alone, a fall alone, both, neither (the high
        // falling while the low rises, then no change).
        {{10, 11, 11, 12, 11, 11}, {9, 9, 8, 5, 6, 6}, 1, {kNoValue, 100.0, 0.0, 25.0, kNaN, kNaN}},
        // The longest period: one value, no rolling phase.
        {{10, 11, 12, 11, 13}, {9, 8, 9, 8, 7}, 4, {kNoValue, kNoValue, kNoValue, kNoValue, 57.14285714285714}},
        // Flat windows divide 0 by 0, and so do highs that only fall while lows only rise.
        {{3, 3, 3, 4, 4, 4}, {2, 2, 2, 2, 2, 2}, 2, {kNoValue, kNoValue, kNaN, 100.0, 100.0, kNaN}},
        {{9, 8, 7, 6}, {1, 2, 3, 4}, 2, {kNoValue, kNoValue, kNaN, kNaN}},
        // One-sided windows give exactly 100 and exactly 0, whatever the sizes of the moves.
        {{0.1, 0.3, 0.6, 1.0}, {5, 5, 5, 5}, 3, {kNoValue, kNoValue, kNoValue, 100.0}},
        {{1, 1, 1, 1}, {5, 4.9, 4.6, 4.0}, 3, {kNoValue, kNoValue, kNoValue, 0.0}},
    };
    for (const Case& c : cases) expect_values(c);
}

// A NaN high is no rise for the two moves around it; a NaN low is a NaN fall
// that turns every window holding one of those moves into NaN.
TEST_F(Demark, NaNInHighsAndLowsDiffer)
{
    const std::vector<double> rising{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> falling{9, 8, 7, 6, 5, 4, 3, 2};
    const Case cases[] = {
        {rising, falling, 2, {kNoValue, kNoValue, 50.0, 50.0, 50.0, 50.0, 50.0, 50.0}},
        {{1, 2, 3, kNaN, 5, 6, 7, 8},
         falling,
         2,
         {kNoValue, kNoValue, 50.0, 33.33333333333333, 0.0, 33.33333333333333, 50.0, 50.0}},
        {rising, {9, 8, 7, kNaN, 5, 4, 3, 2}, 2, {kNoValue, kNoValue, 50.0, kNaN, kNaN, kNaN, 50.0, 50.0}},
    };
    for (const Case& c : cases) expect_values(c);
}

TEST_F(Demark, ChecksInOrder)
{
    struct Rejection {
        int size;
        int period;
        const char* message;
    };
    const Rejection cases[] = {
        {0, 3, "TDREI::Passed in Array Size OR CMO Period is Zero"},
        {10, 0, "TDREI::Passed in Array Size OR CMO Period is Zero"},
        {0, 0, "TDREI::Passed in Array Size OR CMO Period is Zero"},
        {0, -1, "TDREI::Passed in Array Size OR CMO Period is Zero"},
        {10, 10, "TDREI::Period is too large for array size"},
        {10, 11, "TDREI::Period is too large for array size"},
        {10, INT_MAX, "TDREI::Period is too large for array size"},
        {-5, 3, "TDREI::Period is too large for array size"},
        {10, -1, "TDREI::High Array Memory Allocation Failure"},
        {10, INT_MIN, "TDREI::High Array Memory Allocation Failure"},
        {-5, -7, "TDREI::High Array Memory Allocation Failure"},
    };
    const std::vector<double> high(10, 2.0);
    const std::vector<double> low(10, 1.0);
    for (const Rejection& c : cases) {
        EXPECT_TRUE(refused(demark(high, low, c.size, c.period), c.message)) << c.size << ", " << c.period;
    }
}

TEST_F(Demark, ReportsEachWindowsStorageInCreationOrder)
{
    struct Refusal {
        int failing_request;
        const char* message;
    };
    const Refusal cases[] = {
        {1, "TDREI::High Array Memory Allocation Failure"},
        {2, "TDREI::Low Array Memory Allocation Failure"},
    };
    // Only the straightforward form computes in the windows; the kernels ask
    // for no storage at all.
    const std::vector<double> high{10, 11, 11, 12, 11};
    const std::vector<double> low{9, 8, 9, 10, 9};
    const auto with = [&](Kernel kernel) {
        return call(5, [&](double* out) { as_export(kq::demark(high.data(), low.data(), 5, 2, out, kernel), out, 5); });
    };
    for (const Refusal& c : cases) {
        const FailingRequest refuse(c.failing_request);
        EXPECT_TRUE(refused(with(Kernel::reference), c.message));
    }
    const int requests_before = storage_requests_made();
    EXPECT_EQ(with(fastest_kernel()).log, std::nullopt);
    EXPECT_EQ(storage_requests_made() - requests_before, fastest_kernel() == Kernel::reference ? 2 : 0);
}

// Every rolled value equals the single value of a fresh call on just its
// period + 1 bars, and lies in [0, 100] unless it is NaN.
TEST_F(Demark, RollingMatchesAFreshWindowAndStaysInRange)
{
    std::mt19937 generator(20240607);
    std::uniform_int_distribution<int> cents(-150, 150);
    std::vector<double> high{50.0};
    std::vector<double> low{49.0};
    for (int i = 1; i < 120; ++i) {
        // Some bars repeat the previous one exactly, so flat windows occur too.
        const bool repeat = i % 17 == 0 || i % 17 == 1;
        high.push_back(repeat ? high.back() : high.back() + cents(generator) / 100.0);
        low.push_back(repeat ? low.back() : high.back() - 1.0 + cents(generator) / 200.0);
    }
    for (int period : {1, 2, 3, 7, 20}) {
        const CallResult full = demark(high, low, period);
        for (std::size_t bar = static_cast<std::size_t>(period); bar < high.size(); ++bar) {
            const auto first = static_cast<std::ptrdiff_t>(bar) - period;
            const auto last = static_cast<std::ptrdiff_t>(bar) + 1;
            const CallResult fresh = demark(std::vector<double>(high.begin() + first, high.begin() + last),
                                            std::vector<double>(low.begin() + first, low.begin() + last), period);
            ASSERT_TRUE(same_doubles({full.out[bar]}, {fresh.out.back()})) << "period " << period << ", bar " << bar;
            const double value = full.out[bar];
            EXPECT_TRUE(std::isnan(value) || (value >= 0.0 && value <= 100.0)) << value;
        }
    }
}

}  // namespace
}  // namespace kq::test
