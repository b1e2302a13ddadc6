#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/double_array.h"
#include "emulation.h"
#include "export_call.h"
#include "indicators/mobility/mobility.h"
#include "kq_inds.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
};

// The worked example: period 8, resolution 4, one value at bar 7. Bins of
// width 1 from 100 to 104 hold 0.1875, 0.4375, 0.1875 and 0.1875; bar 3 is a
// point on B(3) whose mass falls in bin 2. Closes 0 to 6 are never read.
Bars worked_example(double last_close)
{
    return {{101, 102, 103, 102, 104, 103, 102, 104},
            {100, 100, 101, 102, 102, 101, 101, 103},
            {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, last_close}};
}

// NO_VALUE over the first period - 1 slots, then the values.
std::vector<double> after_warm_up(int period, std::vector<double> values)
{
    std::vector<double> out = repeated(period - 1, kNoValue);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

std::string line(const char* message) { return std::string(message) + "\n"; }

class MobilityOscillator : public ExportTest {
protected:
    CallResult mo(Bars bars, int period, int resolution)
    {
        return mo(bars, static_cast<int>(bars.high.size()), period, resolution);
    }

    CallResult mo(Bars& bars, int size, int period, int resolution)
    {
        return call(size, [&](double* out) {
            kq_mo(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution, out);
        });
    }
};

constexpr double kWorkedValue = 57.14285714285714;  // (1 - 0.1875 / 0.4375) x 100
constexpr const char* kLowerBound = "Mobility Oscillator::Lower Bound exceeded in get_bin_value";
constexpr const char* kHigherBound = "Mobility Oscillator::Higher Bound exceeded in get_bin_value";
constexpr const char* kFlat = "Mobility Oscillator::Highest is equal to or lower than Lowest";
constexpr const char* kHighBelowLow = "Mobility Oscillator::High is less than low";

TEST_F(MobilityOscillator, WorkedExampleAndItsOtherCloses)
{
    struct Case {
        double close;
        double value;
        const char* message;  // nullptr for a successful call
    };
    const Case cases[] = {
        {103.5, kWorkedValue, nullptr},   // bin 4
        {104.0, kWorkedValue, nullptr},   // on the last boundary: the last bin
        {102.0, kWorkedValue, nullptr},   // on B(3): the bin above it
        {101.5, 0.0, nullptr},            // on the peak bin's midpoint
        {101.2, -0.0, nullptr},           // in the peak bin, below its midpoint
        {100.0, -kWorkedValue, nullptr},  // on Lowest: bin 1
        {99.0, 0.0, kLowerBound},        {104.5, 0.0, kHigherBound}, {kNaN, 0.0, kLowerBound},
    };
    for (const Case& c : cases) {
        const CallResult result = mo(worked_example(c.close), 8, 4);
        if (c.message == nullptr) {
            EXPECT_TRUE(same_doubles(result.out, after_warm_up(8, {c.value}))) << c.close;
            EXPECT_EQ(result.log, std::nullopt) << c.close;
        }
        else {
            EXPECT_TRUE(refused(result, c.message)) << c.close;
        }
    }
}

// PDF 0.25 in every bin: the peak is bin 1, the first of the tied bins, with
// its midpoint at 100.5.
TEST_F(MobilityOscillator, TiedBinsPickTheFirstAsPeak)
{
    struct Case {
        double close;
        double value;
    };
    const Case cases[] = {{100.0, -0.0}, {100.5, 0.0}, {100.75, 0.0}, {103.0, 0.0}, {104.0, 0.0}};
    for (const Case& c : cases) {
        const CallResult result =
            mo({{102, 104, 102, 104, 104}, {100, 102, 100, 102, 100}, {kNaN, kNaN, kNaN, kNaN, c.close}}, 5, 4);
        EXPECT_TRUE(same_doubles(result.out, after_warm_up(5, {c.value}))) << c.close;
        EXPECT_EQ(result.log, std::nullopt);
    }
}

// Bars whose high equals their low: a point on B(1) (the current bar) counts
// in bin 1, a point on B(5) in bin 4 and a point inside bin 3 in bin 3, so
// the bins hold 0.25, 0.15, 0.35 and 0.25 and the peak's midpoint is 102.5.
TEST_F(MobilityOscillator, PointBarsFallInTheirBins)
{
    struct Case {
        double close;
        double value;
    };
    const Case cases[] = {
        {100.0, -28.57142857142857}, {101.0, -57.14285714285714}, {102.5, 0.0}, {104.0, 28.57142857142857}};
    for (const Case& c : cases) {
        const CallResult result =
            mo({{104, 103, 104, 102.5, 100}, {104, 101, 100, 102.5, 100}, {kNaN, kNaN, kNaN, kNaN, c.close}}, 5, 4);
        EXPECT_TRUE(same_doubles(result.out, after_warm_up(5, {c.value}))) << c.close;
        EXPECT_EQ(result.log, std::nullopt) << c.close;
    }
}

// A close in an empty bin is as far from the peak as a value gets. The
// first current bar is a point on B(3), counted in bin 2, while its close
// falls in the empty bin 3; the second ends on B(2), and bin 2 is empty.
TEST_F(MobilityOscillator, EmptyBinGivesFullScale)
{
    struct Case {
        Bars bars;
        double value;
    };
    const Case cases[] = {
        {{{101, 101, 104, 102, 102}, {100, 100, 103, 101, 102}, {kNaN, kNaN, kNaN, kNaN, 102}}, 100.0},
        {{{104, 104, 104, 104, 101}, {103, 103, 103, 103, 100}, {kNaN, kNaN, kNaN, kNaN, 101}}, -100.0},
    };
    for (const Case& c : cases) {
        const CallResult result = mo(c.bars, 5, 4);
        EXPECT_TRUE(same_doubles(result.out, after_warm_up(5, {c.value})));
        EXPECT_EQ(result.log, std::nullopt);
    }
}

// With every bar spanning 0 to 1, B(50) = 49 x (1 / 49) is 0.9999999999999999,
// so the distribution never reaches 1.0; 3 and 10 bins land on 1.0 exactly.
TEST_F(MobilityOscillator, TopBoundaryRoundedBelowHighestFails)
{
    struct Case {
        int resolution;
        std::vector<double> out;
        std::optional<std::string> log;
    };
    const Case cases[] = {
        {3, after_warm_up(5, {-1.1102230246251565e-14}), std::nullopt},
        {10, after_warm_up(5, {-0.0}), std::nullopt},
        {49, repeated(5, 0.0), line("Mobility Oscillator::CPDF(last) is not 1.0")},
    };
    for (const Case& c : cases) {
        const CallResult result = mo({repeated(5, 1.0), repeated(5, 0.0), repeated(5, 0.5)}, 5, c.resolution);
        EXPECT_TRUE(same_doubles(result.out, c.out)) << c.resolution;
        EXPECT_EQ(result.log, c.log) << c.resolution;
    }
}

// 40 daily bars from data/ttrc.csv. The expected values come from a separate
// implementation of the same steps; summing the distribution oldest bar first
// instead of newest first changes 18 of these 31 values.
TEST_F(MobilityOscillator, MatchesAnIndependentComputationOnDailyBars)
{
    Bars bars{
        {3.18, 3.15, 3.12, 3.12, 3.12, 3.17, 3.23, 3.29, 3.33, 3.33, 3.34, 3.32, 3.27, 3.28,
         3.32, 3.32, 3.37, 3.37, 3.47, 3.43, 3.47, 3.43, 3.4,  3.45, 3.49, 3.49, 3.45, 3.48,
         3.49, 3.52, 3.59, 3.58, 3.55, 3.53, 3.52, 3.48, 3.49, 3.46, 3.52, 3.52},
        {3.08, 3.09, 3.08, 3.07, 3.08, 3.1,  3.14, 3.2,  3.22, 3.28, 3.28, 3.17, 3.15, 3.15,
         3.27, 3.26, 3.29, 3.31, 3.33, 3.38, 3.41, 3.38, 3.37, 3.37, 3.43, 3.37, 3.39, 3.4,
         3.42, 3.45, 3.49, 3.54, 3.51, 3.48, 3.47, 3.44, 3.45, 3.41, 3.42, 3.48},
        {3.08, 3.11, 3.09, 3.1,  3.11, 3.16, 3.22, 3.23, 3.32, 3.3,  3.32, 3.26, 3.16, 3.25,
         3.29, 3.31, 3.32, 3.37, 3.42, 3.42, 3.44, 3.41, 3.4,  3.43, 3.46, 3.39, 3.43, 3.47,
         3.48, 3.5,  3.58, 3.54, 3.51, 3.49, 3.48, 3.46, 3.46, 3.45, 3.5,  3.49},
    };
    // clang-format off
    const std::vector<double> expected = after_warm_up(10, {
        68.38476902261401, 60.69073613663334, 51.58608765046161, -41.79310276660194, -19.49103106314707,
        -7.28239101670054, 5.869797225186913, 11.191606295280954, 71.37546468401419, 91.69450692789927,
        67.07460298548118, 53.88128866322255, -0.0, 0.0, 50.99369849733236,
        48.105385985383606, -3.552713678800501e-13, 15.40854169159137, 51.35983263598316, 65.11044176706848,
        85.36585365853696, 87.4183006535947, 77.73638968481444, 50.22922636103129, 14.779823859088136,
        -5.326309628330872, -14.549653579676558, -0.0, -6.516072980019649, 1.9143117593454884,
        -4.624277456647508,
    });
    // clang-format on
    const CallResult result = mo(bars, 10, 10);
    EXPECT_TRUE(same_doubles(result.out, expected));
    EXPECT_EQ(result.log, std::nullopt);
}

TEST_F(MobilityOscillator, StartUpChecksInOrder)
{
    struct Case {
        int size;
        int period;
        int resolution;
        const char* message;
    };
    const Case cases[] = {
        {8, 4, 4, "Mobility Oscillator::Period is too snall"},
        {8, 4, 2, "Mobility Oscillator::Period is too snall"},
        {8, 0, 0, "Mobility Oscillator::Period is too snall"},
        {8, -1, 4, "Mobility Oscillator::Period is too snall"},  // before the windows' own failure
        {8, INT_MIN, INT_MIN, "Mobility Oscillator::Period is too snall"},
        {0, 4, 4, "Mobility Oscillator::Period is too snall"},
        {-3, 4, 4, "Mobility Oscillator::Period is too snall"},
        {8, 5, 2, "Mobility Oscillator::Resolution specified is too small"},
        {8, 8, 0, "Mobility Oscillator::Resolution specified is too small"},
        {8, 8, -1, "Mobility Oscillator::Resolution specified is too small"},  // before the PDF Array's failure
        {8, 8, INT_MIN, "Mobility Oscillator::Resolution specified is too small"},
        {3, 8, 2, "Mobility Oscillator::Resolution specified is too small"},
    };
    for (const Case& c : cases) {
        Bars bars = worked_example(103.5);
        EXPECT_TRUE(refused(mo(bars, c.size, c.period, c.resolution), c.message))
            << c.size << ", " << c.period << ", " << c.resolution;
    }
}

TEST_F(MobilityOscillator, ReportsEachBuffersStorageInCreationOrder)
{
    const char* const messages[] = {
        "Mobility Oscillator::High Array Memory Allocation Error",
        "Mobility Oscillator::Low Array Memory Allocation Error",
        "Mobility Oscillator::Boundary Array Memory Allocation Error",
        "Mobility Oscillator::CPDF Array Memory Allocation Error",
        "Mobility Oscillator::PDF Array Memory Allocation Error",
        "Mobility Oscillator::T Matrix Memory Allocation Error",
    };
    for (int request = 1; request <= 6; ++request) {
        const FailingRequest refuse(request);
        EXPECT_TRUE(refused(mo(worked_example(103.5), 8, 4), messages[request - 1])) << "request " << request;
    }
}

// Counts are formed in 64 bits: 65536 x 65536 T Matrix elements would wrap
// to 0 in 32 bits and INT_MAX + 1 boundaries to INT_MIN. With requests above
// 1 GiB refused, each size fails at its own buffer.
TEST_F(MobilityOscillator, HugeSizesFailAtTheirBuffer)
{
    struct Case {
        int period;
        int resolution;
        const char* message;
    };
    const Case cases[] = {
        {1 << 28, 3, "Mobility Oscillator::High Array Memory Allocation Error"},
        {INT_MAX, INT_MAX - 1, "Mobility Oscillator::High Array Memory Allocation Error"},
        {5, INT_MAX, "Mobility Oscillator::Boundary Array Memory Allocation Error"},
        {5, INT_MAX - 1, "Mobility Oscillator::Boundary Array Memory Allocation Error"},
        {65536, 65535, "Mobility Oscillator::T Matrix Memory Allocation Error"},
    };
    const StorageLimit one_gibibyte(std::size_t{1} << 27);
    for (const Case& c : cases) {
        EXPECT_TRUE(refused(mo(worked_example(103.5), c.period, c.resolution), c.message))
            << c.period << ", " << c.resolution;
    }
}

// Without a limit the PDF Array's 16 GB request reaches calloc, which maps
// zero pages lazily: the call fails at the Boundary Array without touching
// them. (The sanitizer run refuses the request outright.)
TEST_F(MobilityOscillator, HugeResolutionTouchesNoMemory)
{
    if (under_emulation) GTEST_SKIP() << resident_memory_is_the_emulators;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const CallResult result = mo(worked_example(103.5), 5, INT_MAX);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.log, line("Mobility Oscillator::Boundary Array Memory Allocation Error"));
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

// Null series: a call that reads one crashes.
TEST_F(MobilityOscillator, ShortSeriesGetsOnlyMarkersAndReadsNothing)
{
    for (const int size : {7, 1, 0, -3}) {
        const CallResult result = call(size, [&](double* out) { kq_mo(nullptr, nullptr, nullptr, size, 8, 4, out); });
        EXPECT_TRUE(same_doubles(result.out, repeated(size > 0 ? size : 0, kNoValue))) << size;
        EXPECT_EQ(result.log, std::nullopt) << size;
    }
}

TEST_F(MobilityOscillator, BadWindowFailsWithItsMessage)
{
    struct Case {
        const char* what;
        Bars bars;
        const char* message;
    };
    auto with = [](std::vector<double> Bars::*series, std::size_t bar, double value) {
        Bars bars = worked_example(103.5);
        (bars.*series)[bar] = value;
        return bars;
    };
    const Case cases[] = {
        // A NaN newest high leaves Highest a number; a NaN oldest high makes it NaN.
        {"NaN newest high", with(&Bars::high, 7, kNaN), kHighBelowLow},
        {"NaN oldest high", with(&Bars::high, 0, kNaN), kFlat},
        // Lowest is NaN only when the newest low is.
        {"NaN newest low", with(&Bars::low, 7, kNaN), kFlat},
        {"NaN oldest low", with(&Bars::low, 0, kNaN), kHighBelowLow},
        {"high below low", with(&Bars::high, 3, 101.0), kHighBelowLow},
        {"every high below every low", {repeated(8, 100.0), repeated(8, 101.0), repeated(8, 100.5)}, kFlat},
        {"flat window", {repeated(8, 102.0), repeated(8, 102.0), repeated(8, 102.0)}, kFlat},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(refused(mo(c.bars, 8, 4), c.message)) << c.what;
    }
}

// A failure at a later bar zeroes the values already written and the
// warm-up markers.
TEST_F(MobilityOscillator, LaterBarFailureZeroesEverything)
{
    auto extended = [](double high, double low, double close) {
        Bars bars = worked_example(103.5);
        bars.high.push_back(high);
        bars.low.push_back(low);
        bars.close.push_back(close);
        return bars;
    };
    const Bars steps_down{{101, 102, 103, 104, 102, 102, 102, 102, 102, 102},
                          {100, 101, 102, 100, 101, 102, 102, 102, 102, 102},
                          {kNaN, kNaN, kNaN, kNaN, 101.5, 102, 102, 102, 102, 102}};

    // Before the failing bar, both series have values.
    EXPECT_TRUE(
        same_doubles(mo(extended(104, 101, 102), 8, 4).out, after_warm_up(8, {kWorkedValue, 52.17391304347827})));
    Bars first_nine = steps_down;
    const CallResult before_flat = mo(first_nine, 9, 5, 4);
    EXPECT_TRUE(same_doubles(before_flat.out,
                             after_warm_up(5, {0.0, 61.53846153846153, 61.53846153846153, 94.11764705882354, 0.0})));

    struct Case {
        const char* what;
        Bars bars;
        int period;
        const char* message;
    };
    const Case cases[] = {
        {"high below low at bar 8", extended(102, 103, 102.5), 8, kHighBelowLow},
        {"close below the bins at bar 8", extended(104, 101, 99), 8, kLowerBound},
        {"flat window at bar 9", steps_down, 5, kFlat},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(refused(mo(c.bars, c.period, 4), c.message)) << c.what;
    }
}

// Test containers, filled from a list.
struct Filled {
    explicit Filled(const std::vector<double>& values) : array(static_cast<std::int64_t>(values.size()))
    {
        for (int i = 1; i <= array.size; ++i) array.at(i) = values[static_cast<std::size_t>(i - 1)];
    }
    DoubleArray array;
};

TEST(GetBinValue, FindsTheBinOrReportsWhy)
{
    struct Case {
        std::vector<double> boundaries;
        std::vector<double> probabilities;
        double price;
        int status;
        double result;
    };
    const std::vector<double> b{1, 2, 3, 4};
    const std::vector<double> p{0.1, 0.2, 0.7};
    const Case cases[] = {
        {b, p, 1.0, bin_status::found, 0.1},  // on B(1): bin 1
        {b, p, 2.0, bin_status::found, 0.2},  // on an inner boundary: the bin above
        {b, p, 2.5, bin_status::found, 0.2},
        {b, p, 3.999, bin_status::found, 0.7},
        {b, p, 4.0, bin_status::found, 0.7},  // on the last boundary: the last bin
        {b, {0.1, 0.2, 0.3, 0.4}, 2.5, bin_status::sizes_differ, -1.0},
        {b, {0.1, 0.2}, 2.5, bin_status::sizes_differ, -1.0},
        {b, p, 0.999, bin_status::below_first_boundary, -1.0},
        {b, p, -kInf, bin_status::below_first_boundary, -1.0},
        {b, p, kNaN, bin_status::below_first_boundary, -1.0},
        {b, p, 4.001, bin_status::above_last_boundary, -1.0},
        {b, p, kInf, bin_status::above_last_boundary, -1.0},
        {{1, 2, 2, 3}, p, 2.0, bin_status::found, 0.7},  // a bin of zero width is passed over
        {{1, 2, 3, kNaN}, p, 3.5, bin_status::not_found, -1.0},
    };
    for (const Case& c : cases) {
        const Filled boundaries(c.boundaries);
        const Filled probabilities(c.probabilities);
        int status = 99;
        const double result = get_bin_value(c.price, boundaries.array, probabilities.array, status);
        EXPECT_EQ(status, c.status) << c.price;
        EXPECT_TRUE(same_doubles({result}, {c.result})) << c.price;
    }
}

TEST(GetPeakValue, TakesTheFirstLargestNumber)
{
    struct Case {
        std::vector<double> probabilities;
        double peak;
        int index;
    };
    const Case cases[] = {
        {{0.2, 0.1, 0.7}, 0.7, 3},   {{0.1, 0.4, 0.4, 0.1}, 0.4, 2}, {{0.5}, 0.5, 1},
        {{0.0, -0.0}, 0.0, 1},       {{-0.0, 0.0}, -0.0, 1},         {{0.1, kNaN, 0.3}, 0.3, 3},
        {{kNaN, 0.3, 0.2}, kNaN, 1},  // element 1 is taken as it is
    };
    for (const Case& c : cases) {
        const Filled probabilities(c.probabilities);
        int index = 99;
        const double peak = get_peak_value(probabilities.array, index);
        EXPECT_TRUE(same_doubles({peak}, {c.peak}));
        EXPECT_EQ(index, c.index);
    }
}

TEST(CpfdRefusal, FormatsIndexAndCloseWithinItsBuffer)
{
    struct Case {
        int bar;
        double close;
        std::string text;
    };
    const std::string prefix = "Mobility Oscillator::CPFD(1) is not ZERO at Index ";
    const Case cases[] = {
        {7, 103.5, prefix + "7, Close 103.500000"},   {12, -0.0, prefix + "12, Close -0.000000"},
        {4, 1.0 / 3.0, prefix + "4, Close 0.333333"}, {4, kNaN, prefix + "4, Close nan"},
        {4, -kInf, prefix + "4, Close -inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(cpfd_refusal(c.bar, c.close).message(), c.text);

    // 309 integer digits do not fit: the text is cut at 255 characters.
    const Status huge = cpfd_refusal(INT_MAX, -DBL_MAX);
    EXPECT_EQ(std::strlen(huge.message()), 255u);
    const std::string start = prefix + "2147483647, Close -179769313486231570814527423731";
    EXPECT_EQ(std::string(huge.message()).substr(0, start.size()), start);
}

}  // namespace
}  // namespace kq::test
