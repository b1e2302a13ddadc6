/*
 * Checks CMO values, refusals and storage requests through calls that capture both the output and
 * the log. A value is 100 * (rises - falls) / (rises + falls) over the last period moves, and
 * since a move needs the bar before it, the first period slots hold no value. The fixture's
 * helpers go through the C export, while the storage test calls the inner function to choose its
 * kernel. Expected values are worked by hand, except in the last test, which compares a series
 * with its own shortened copies.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <vector>

#include "emulation.h"
#include "export_call.h"
#include "indicators/cmo/cmo.h"
#include "kq_inds.h"
#include "scripted_storage.h"
#include "wandering_bars.h"

namespace kq::test {
namespace {

class Cmo : public ExportTest {
protected:
    // The series is taken by value because the export wants a non-const pointer; this also lets
    // tests pass braced lists.
    CallResult cmo(std::vector<double> series, int period)
    {
        return cmo(series, static_cast<int>(series.size()), period);
    }

    // The size is separate from the series so that a test can claim sizes such as 0 or -5 that no
    // vector has.
    CallResult cmo(std::vector<double> series, int size, int period)
    {
        return call(size, [&](double* out) { kq_cmo(series.data(), size, period, out); });
    }
};

TEST_F(Cmo, WorkedExample)
{
    // The moves are +1, -1, 0, +2, -1. Slot 3 sees -1 and 0, hence -100; slot 5 sees +2 and -1,
    // hence 100 * (2 - 1) / (2 + 1).
    const CallResult result = cmo({10, 11, 10, 10, 12, 11}, 2);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, 0.0, -100.0, 100.0, 33.33333333333333}));
    EXPECT_EQ(result.log, std::nullopt);
}

// The quotient comes before the scaling: -100 / 3 would end in ...336.
TEST_F(Cmo, ScalesTheQuotientLast)
{
    const CallResult result = cmo({10, 11, 10, 9}, 3);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, kNoValue, -33.33333333333333}));
}

TEST_F(Cmo, ChecksInOrder)
{
    struct Case {
        int size;
        int period;
        const char* message;
    };
    // Rows that break several rules pin the order. Size 0 with period 3 is also a period too
    // large, yet reports zero. Size -5 with period -7 passes the size check, as -7 is below -5,
    // and so ends at the storage message like other negative periods.
    const Case cases[] = {
        {0, 3, "CMO::Passed in Array Size OR CMO Period is Zero"},
        {10, 0, "CMO::Passed in Array Size OR CMO Period is Zero"},
        {0, 0, "CMO::Passed in Array Size OR CMO Period is Zero"},
        {0, -1, "CMO::Passed in Array Size OR CMO Period is Zero"},
        {10, 10, "CMO::Period is too large for array size"},
        {10, 11, "CMO::Period is too large for array size"},
        {10, INT_MAX, "CMO::Period is too large for array size"},
        {10, 2'000'000'000, "CMO::Period is too large for array size"},
        {-5, 3, "CMO::Period is too large for array size"},
        {10, -1, "CMO::Positive Momentum Array Memory Allocation Failure"},
        {10, INT_MIN, "CMO::Positive Momentum Array Memory Allocation Failure"},
        {-5, -7, "CMO::Positive Momentum Array Memory Allocation Failure"},
    };
    const std::vector<double> series(10, 1.0);
    for (const Case& c : cases) {
        EXPECT_TRUE(refused(cmo(series, c.size, c.period), c.message)) << c.size << ", " << c.period;
    }
}

// Only the straightforward form computes in the windows; the kernels ask for
// no storage at all.
TEST_F(Cmo, ReportsEachWindowsStorageInCreationOrder)
{
    struct Case {
        // Requests count from 1: the window of rises is asked for first, then that of falls.
        int failing_request;
        const char* message;
    };
    const Case cases[] = {
        {1, "CMO::Positive Momentum Array Memory Allocation Failure"},
        {2, "CMO::Negative Momentum Array Memory Allocation Failure"},
    };
    const std::vector<double> series{10, 11, 10, 10, 12, 11};
    const int size = static_cast<int>(series.size());
    const auto with = [&](Kernel kernel) {
        return call(size, [&](double* out) { as_export(kq::cmo(series.data(), size, 2, out, kernel), out, size); });
    };
    for (const Case& c : cases) {
        // Lives for one turn of the loop, so the counted call below runs outside its scope.
        const FailingRequest refuse(c.failing_request);
        EXPECT_TRUE(refused(with(Kernel::reference), c.message));
    }
    // The counter runs on across calls, so only the difference belongs to this one. Where the
    // fastest kernel is the reference form itself, its two windows are expected instead of none.
    const int requests_before = storage_requests_made();
    EXPECT_EQ(with(fastest_kernel()).log, std::nullopt);
    EXPECT_EQ(storage_requests_made() - requests_before, fastest_kernel() == Kernel::reference ? 2 : 0);
}

// calloc maps zero pages lazily: a 16 GB window that check 2 rejects must not
// become resident. (The sanitizer run caps single requests, since its
// allocator writes shadow memory for every byte it hands out.)
TEST_F(Cmo, HugePeriodTouchesNoMemory)
{
    if (under_emulation) GTEST_SKIP() << resident_memory_is_the_emulators;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const CallResult result = cmo(repeated(10, 1.0), 2'000'000'000);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.log, "CMO::Period is too large for array size\n");
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux, so the difference is how
    // far this call raised it. The limit is 64 MB, far below the 16 GB that 2'000'000'000 doubles
    // would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

TEST_F(Cmo, LongestPeriodGivesOneValue)
{
    // Five bars allow period 4 at most. The moves +1, +1, -1, +2 give 100 * (4 - 1) / (4 + 1) =
    // 60.
    const CallResult result = cmo({10, 11, 12, 11, 13}, 4);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, kNoValue, kNoValue, 60.0}));
}

TEST_F(Cmo, PeriodOneSeesItsOwnMoveOnly)
{
    // The unchanged bar has neither rise nor fall, so its value is 0 / 0.
    const CallResult result = cmo({5, 6, 4, 4, 4.5}, 1);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, 100.0, -100.0, kNaN, 100.0}));
}

TEST_F(Cmo, FlatWindowIsNaN)
{
    // The step from -0.0 to 0.0 is no move, so the last window is flat too.
    const CallResult result = cmo({3, 3, 3, 4, 4, 4, -0.0, 0.0, 0.0}, 2);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, kNaN, 100.0, 100.0, kNaN, -100.0, -100.0, kNaN}));
}

// A NaN price poisons the two moves around it, and only while they are in the window.
TEST_F(Cmo, NaNMovesPassThroughTheWindow)
{
    // The NaN at bar 3 spoils the moves into bars 3 and 4, which windows of two hold at slots 3 to
    // 5. Slot 6 must be clean again, which a running sum that had once taken in a NaN could not
    // give.
    const CallResult result = cmo({1, 2, 3, kNaN, 5, 6, 7, 8}, 2);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, 100.0, kNaN, kNaN, kNaN, 100.0, 100.0}));
}

// An infinite move makes its windows inf / inf: NaN, not +-100.
TEST_F(Cmo, InfiniteMovesGiveNaN)
{
    const CallResult result = cmo({1, kInf, 2, 3, 4}, 1);
    EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNaN, kNaN, 100.0, 100.0}));
}

// A value depends on its own window of period + 1 bars and nothing earlier.
TEST_F(Cmo, ValueDependsOnlyOnItsWindow)
{
    const std::vector<double> series = wandering_highs(40);
    const int period = 5;
    const CallResult full = cmo(series, period);
    for (int skip = 1; skip <= 10; ++skip) {
        const CallResult later = cmo(tail(series, skip), period);
        // Dropping skip bars shifts every slot down by skip: with skip 3, slot 5 of the short run
        // is slot 8 of the full one. Both tails start where the short run has its first value.
        EXPECT_TRUE(same_doubles(tail(later.out, period), tail(full.out, period + skip)))
            << "without the first " << skip << " bars";
    }
}

}  // namespace
}  // namespace kq::test
