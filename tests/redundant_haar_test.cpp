/*
 * Checks a multi-pass averaging transform through its exported function, one requested output
 * series per call. Pass k averages each bar with the bar 2^k earlier, or with bar 0 when that
 * would lie before the series, and feeds this smooth to the next pass. The detail of a pass is its
 * input minus its smooth. A scale below levels asks for the detail of that pass, and a scale equal
 * to levels asks for the last smooth. The tests cover exact values and rounding, the order of
 * argument and storage refusals, and properties that hold across scales and levels.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "emulation.h"
#include "export_call.h"
#include "indicators/redundant_haar/redundant_haar.h"
#include "kq_inds.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

// One call and the series it must give. With levels 2, scales 0 and 1 select details and scale 2
// selects the smooth of pass 1.
struct OutputCase {
    const char* what;
    std::vector<double> series;
    int scale;
    int levels;
    std::vector<double> expected;
};

class RedundantHaar : public ExportTest {
protected:
    CallResult haar(std::vector<double> series, int scale, int levels)
    {
        return haar(series, static_cast<int>(series.size()), scale, levels);
    }

    // Size is passed apart from the vector so that a test can claim a length the series does not
    // have. A claimed size that passes the checks must not exceed the vector's own length. Taking
    // the vector by value gives the export a mutable pointer to a private copy, so the caller's
    // series stays unchanged between calls.
    CallResult haar(std::vector<double> series, int size, int scale, int levels)
    {
        return call(size, [&](double* out) { kq_redunhaar(series.data(), size, scale, levels, out); });
    }

    // Each row must also leave the log empty, so a refused call cannot pass on its output alone.
    void expect_outputs(const std::vector<OutputCase>& cases)
    {
        for (const OutputCase& c : cases) {
            const CallResult result = haar(c.series, c.scale, c.levels);
            EXPECT_TRUE(same_doubles(result.out, c.expected)) << c.what;
            EXPECT_EQ(result.log, std::nullopt) << c.what;
        }
    }
};

// Varied but reproducible prices, so that no pass is trivially exact.
std::vector<double> prices(int size)
{
    std::vector<double> series;
    // Bar 1, for example, is 100 + 0.13 + 4 x 0.25 - 0.5 = 100.63, since 37 % 11 is 4. Steps of
    // 0.13 have no exact binary form, so the sums really round.
    for (int i = 0; i < size; ++i) series.push_back(100.0 + i * 0.13 + (i * 37 % 11) * 0.25 - (i % 3) * 0.5);
    return series;
}

TEST_F(RedundantHaar, WorkedExample)
{
    // Pass 0 smooths to 1, 1.5, 3, 6, 12. In pass 1, bar 4 pairs with bar 2: the smooth is (12 +
    // 3) x 0.5 = 7.5 and the detail 12 - 7.5 = 4.5. Bar 1 has no bar two earlier and takes bar 0:
    // (1.5 + 1) x 0.5 = 1.25.
    const std::vector<double> series{1, 2, 4, 8, 16};
    expect_outputs({
        {"detail of pass 0", series, 0, 2, {0, 0.5, 1, 2, 4}},
        {"detail of pass 1", series, 1, 2, {0, 0.25, 1, 2.25, 4.5}},
        {"smooth of pass 1", series, 2, 2, {1, 1.25, 2, 3.75, 7.5}},
    });
}

// Each row fails if the smooth were formed as x/2 + y/2, or the detail as
// (x - y) / 2 instead of from the stored smooth.
TEST_F(RedundantHaar, RoundsAsWritten)
{
    const double tiny = std::ldexp(1.0, -53);
    const double denormal = std::numeric_limits<double>::denorm_min();
    // The extremes tell the groupings apart. DBL_MAX + DBL_MAX overflows before the halving,
    // whereas halves added together would stay finite. Half of the smallest denormal rounds to 0,
    // whereas the sum of two halves back to that denormal.
    expect_outputs({
        {"one pass, smooth", {3, 5, 4, 10}, 1, 1, {3, 4, 4.5, 7}},
        {"one pass, detail", {3, 5, 4, 10}, 0, 1, {0, 1, -0.5, 3}},
        // Bar 0 is its own partner: the smooth keeps x(0), the detail is +0.0.
        {"-0.0 first, smooth", {-0.0, 1, 2, 3}, 1, 1, {-0.0, 0.5, 1.5, 2.5}},
        {"-0.0 first, detail", {-0.0, 1, 2, 3}, 0, 1, {0.0, 0.5, 0.5, 0.5}},
        {"sum overflows first", repeated(4, DBL_MAX), 1, 1, repeated(4, kInf)},
        {"detail of an overflowed smooth", repeated(4, DBL_MAX), 0, 1, repeated(4, -kInf)},
        {"halves of a denormal", repeated(4, denormal), 1, 1, repeated(4, denormal)},
        // 1 + 2^-53 rounds to 1, so the smooth is 0.5 and the detail 1 - 0.5.
        {"detail from the rounded smooth", {tiny, 1, 1, 1}, 0, 1, {0, 0.5, 0, 0}},
    });
}

// Bar 3 of a 4-bar series pairs with bar 0 from pass 2 (lag 4) on. Each later
// pass then halves the smooth's distance to x(0) = 1 (0, 0.25, 1, 2.75 after
// pass 1), and the detail of pass k is that distance after pass k.
TEST_F(RedundantHaar, LagsLongerThanTheSeries)
{
    const std::vector<double> series{1, 2, 4, 8};
    // The four distances after pass 1, halved the given number of times. After pass k that is k -
    // 1 times, so pass 3 uses halved(2): 0, 0.0625, 0.25, 0.6875.
    const auto halved = [](int times) {
        return std::vector<double>{0, std::ldexp(0.25, -times), std::ldexp(1.0, -times), std::ldexp(2.75, -times)};
    };
    // Adding x(0) = 1 turns the distances back into the smooth. The values are short sums of
    // powers of two, so the addition is exact.
    std::vector<double> last_smooth = halved(14);
    for (double& value : last_smooth) value += 1.0;
    expect_outputs({
        {"pass 1", series, 1, 16, {0, 0.25, 1, 2.25}},
        {"pass 2", series, 2, 16, {0, 0.125, 0.5, 1.375}},
        {"pass 3", series, 3, 16, halved(2)},
        {"pass 15", series, 15, 16, halved(14)},
        {"smooth of pass 15", series, 16, 16, last_smooth},
    });
}

TEST_F(RedundantHaar, ArgumentChecksInOrder)
{
    struct Case {
        int size;
        int scale;
        int levels;
        const char* message;  // nullptr: accepted
    };
    const char* const too_small = "REDUNHAAR::Passed in Array Size is too small";
    const char* const bad_levels = "REDUNHAAR::Passed in Resolution Level out of range";
    const char* const bad_scale = "REDUNHAAR::Passed in Scale Required out of range";
    // Size is tested first (at least 4), then levels (1 to 16), then scale (0 to levels). Rows
    // with several bad arguments pin that order: 3, -1, 17 reports the size, and 10, -1, 17
    // reports the levels.
    const Case cases[] = {
        {4, 0, 1, nullptr},           {3, 0, 1, too_small},
        {3, -1, 17, too_small},       {3, INT_MAX, INT_MIN, too_small},
        {0, 0, 1, too_small},         {-1, 0, 1, too_small},
        {INT_MIN, 0, 0, too_small},   {10, 16, 16, nullptr},
        {10, 0, 17, bad_levels},      {10, -1, 17, bad_levels},
        {10, 0, 0, bad_levels},       {10, 0, -1, bad_levels},
        {10, 0, INT_MAX, bad_levels}, {10, 0, INT_MIN, bad_levels},
        {10, 3, 3, nullptr},          {10, 4, 3, bad_scale},
        {10, -1, 3, bad_scale},       {10, 17, 16, bad_scale},
        {10, INT_MAX, 16, bad_scale}, {10, INT_MIN, 1, bad_scale},
    };
    // One series of 10 bars serves every row, because no row claims a larger size.
    const std::vector<double> series = prices(10);
    for (const Case& c : cases) {
        const CallResult result = haar(series, c.size, c.scale, c.levels);
        const std::string args =
            std::to_string(c.size) + ", " + std::to_string(c.scale) + ", " + std::to_string(c.levels);
        if (c.message == nullptr) {
            EXPECT_EQ(result.log, std::nullopt) << args;
            continue;
        }
        EXPECT_TRUE(refused(result, c.message)) << args;
    }
}

// Both containers are created before any check, but their storage is
// requested only once the arguments have passed, matrix first; a refused
// request ends the call there.
TEST_F(RedundantHaar, ReportsStorageAfterArgumentsInCreationOrder)
{
    struct Case {
        int failing_request;
        int size;
        int scale;
        int levels;
        const char* message;
        int requests;
    };
    // Requests counts what the call asked for, the refused request included. A refused matrix
    // therefore gives 1, as the array is never asked for, and a bad argument gives 0 whichever
    // request was set to fail.
    const Case cases[] = {
        {1, 5, 0, 2, "REDUNHAAR::Double Matrix corrupted", 1},
        {2, 5, 0, 2, "REDUNHAAR::Double Array corrupted", 2},
        {2, 5, 2, 2, "REDUNHAAR::Double Array corrupted", 2},
        {1, 3, 0, 2, "REDUNHAAR::Passed in Array Size is too small", 0},
        {2, 3, 0, 2, "REDUNHAAR::Passed in Array Size is too small", 0},
        {1, 5, 0, 17, "REDUNHAAR::Passed in Resolution Level out of range", 0},
        {1, 5, 3, 2, "REDUNHAAR::Passed in Scale Required out of range", 0},
        {2, 5, -1, 2, "REDUNHAAR::Passed in Scale Required out of range", 0},
    };
    const std::vector<double> series{1, 2, 4, 8, 16};
    for (const Case& c : cases) {
        const int requests_before = storage_requests_made();
        // Declared inside the loop, so each row starts with its own refusal. The count is read
        // before it, and only differences are compared.
        const FailingRequest refuse(c.failing_request);
        const CallResult result = haar(series, c.size, c.scale, c.levels);
        EXPECT_EQ(storage_requests_made() - requests_before, c.requests) << c.message;
        EXPECT_TRUE(refused(result, c.message)) << "request " << c.failing_request << " refused";
    }
}

// calloc maps zero pages lazily: a matrix of 10 x 2e9 doubles that check 2
// rejects must not become resident.
TEST_F(RedundantHaar, HugeLevelsTouchNoMemory)
{
    if (under_emulation) GTEST_SKIP() << resident_memory_is_the_emulators;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // The matrix would take 10 x 2e9 x 8 bytes, or 160 GB, so touching even a small part of it
    // would show.
    const CallResult result = haar(prices(10), 0, 2'000'000'000);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.log, "REDUNHAAR::Passed in Resolution Level out of range\n");
    // The field ru_maxrss is the peak for the whole process, so only growth beyond the earlier
    // peak counts. The limit is 64 MiB in kilobytes.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

TEST(PowerOfTwo, DoublesOncePerLevel)
{
    struct Case {
        int level;
        int expected;
    };
    // Levels of 0 and below give 1. Level 15 gives 32768, the lag of the last pass when levels is
    // 16.
    const Case cases[] = {
        {INT_MIN, 1},
        {-1, 1},
        {0, 1},
        {1, 2},
        {2, 4},
        {3, 8},
        {15, 32768},
        {30, 1 << 30},
        // Past the int range it wraps as 32-bit doubling does; the transform stops at 15.
        {31, INT_MIN},
        {32, 0},
        {INT_MAX, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(power_of_two(c.level), c.expected) << "level " << c.level;
}

// The details of every pass and the last smooth give back the series.
TEST_F(RedundantHaar, DetailsAndLastSmoothReconstructTheSeries)
{
    const std::vector<double> series = prices(300);
    for (int levels = 1; levels <= 16; ++levels) {
        std::vector<double> total(series.size(), 0.0);
        // The sum telescopes: each detail is one smooth less the next, so adding the last smooth
        // leaves the series. Bar 4 of the worked example gives 4 + 4.5 + 7.5 = 16. The scale must
        // run up to levels itself to include that smooth, and rounding in each pass calls for a
        // tolerance.
        for (int scale = 0; scale <= levels; ++scale) {
            const CallResult result = haar(series, scale, levels);
            for (std::size_t t = 0; t < total.size(); ++t) total[t] += result.out[t];
        }
        for (std::size_t t = 0; t < total.size(); ++t)
            ASSERT_NEAR(total[t], series[t], 1e-11) << "levels " << levels << ", bar " << t;
    }
}

TEST_F(RedundantHaar, DetailDoesNotDependOnLaterLevels)
{
    const std::vector<double> series = prices(100);
    for (int scale = 0; scale < 16; ++scale) {
        // Scale + 1 is the fewest levels that still yield a detail here, since with levels equal
        // to scale the call would return the smooth. For scale 15 there is no larger count to
        // compare with.
        const CallResult fewest = haar(series, scale, scale + 1);
        for (int levels = scale + 2; levels <= 16; ++levels)
            EXPECT_TRUE(same_doubles(haar(series, scale, levels).out, fewest.out))
                << "scale " << scale << ", levels " << levels;
    }
}

TEST_F(RedundantHaar, ConstantSeriesHasNoDetail)
{
    for (const double constant : {7.25, -3.0, -0.0}) {
        const std::vector<double> series = repeated(40, constant);
        for (int levels = 1; levels <= 16; ++levels) {
            for (int scale = 0; scale <= levels; ++scale) {
                // (c + c) x 0.5 gives back c exactly, -0.0 included, and c - c is +0.0 even for
                // -0.0.
                const double expected = scale == levels ? constant : 0.0;
                EXPECT_TRUE(same_doubles(haar(series, scale, levels).out, repeated(40, expected)))
                    << constant << ", scale " << scale << ", levels " << levels;
            }
        }
    }
}

// A NaN reaches exactly the bars that pair with it, pass after pass.
TEST_F(RedundantHaar, NaNFollowsThePartners)
{
    struct Case {
        int nan_bar;
        int scale;
        std::set<int> nan_bars;
    };
    // With 3 levels the lags are 1, 2 and 4. A NaN at bar 2 spreads to 2-3, then 2-5, then 2-9.
    // Scale 3 is the smooth of the same last pass as scale 2, hence the same bars.
    const Case cases[] = {
        {2, 0, {2, 3}}, {2, 1, {2, 3, 4, 5}}, {2, 2, {2, 3, 4, 5, 6, 7, 8, 9}}, {2, 3, {2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 0, {0, 1}}, {0, 1, {0, 1, 2, 3}}, {0, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<double> series = prices(12);
        series[static_cast<std::size_t>(c.nan_bar)] = kNaN;
        const CallResult result = haar(series, c.scale, 3);
        // Every bar is checked both ways, so a NaN that spreads too far fails just as one that
        // stops short; bars 10 and 11 stay clean in all rows.
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(std::isnan(result.out[static_cast<std::size_t>(t)]), c.nan_bars.count(t) == 1)
                << "NaN at bar " << c.nan_bar << ", scale " << c.scale << ", bar " << t;
    }
}

}  // namespace
}  // namespace kq::test
