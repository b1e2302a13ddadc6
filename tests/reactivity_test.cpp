#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "export_call.h"
#include "indicators/reactivity/reactivity.h"
#include "kq_inds.h"
#include "scripted_storage.h"
#include "wandering_bars.h"

namespace kq::test {
namespace {

constexpr const char* kAllocationError = "REACTIVITY::Memory Allocation Error";

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> third;
};

class Reactivity : public ExportTest {
protected:
    CallResult reactivity(Bars bars, int period)
    {
        return reactivity(bars, static_cast<int>(bars.high.size()), period);
    }

    // The series are exactly `size` long where size allows, so the sanitizer
    // build catches a read outside them.
    CallResult reactivity(Bars bars, int size, int period)
    {
        return call(size, [&](double* out) {
            kq_reactivity(bars.high.data(), bars.low.data(), bars.third.data(), size, period, out);
        });
    }
};

TEST_F(Reactivity, WorkedExamples)
{
    struct Case {
        const char* name;
        Bars bars;
        int period;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"worked example",
         {{11, 12, 14, 13, 15}, {9, 10, 11, 12, 13}, {100, 200, 100, 300, 100}},
         2,
         {kNoValue, kNoValue, 2.25, 0.25, 2.0}},
        // A constant whole-number third makes RV exactly 1; the only value
        // reaches back to bar 0: (2 / 8) x (14 - 10).
        {"longest period",
         {{11, 12, 14, 13, 15}, {9, 10, 11, 12, 13}, repeated(5, 100.0)},
         4,
         {kNoValue, kNoValue, kNoValue, kNoValue, 1.0}},
        // Summing `third` oldest first, third x P / SV, (range / SR) x (M / RV)
        // and the other groupings each end in a different last bit here.
        {"operation order",
         {{11.11, 11.57, 10.21, 11.12}, {10.79, 11.22, 9.41, 10.56}, {1.9, 2.4, 2.8, 1.6}},
         3,
         {kNoValue, kNoValue, kNoValue, -0.05103313840155911}},
        // Summing the ranges oldest first would end in ...451.
        {"range sum newest first",
         {{3.0, 2.7, 3.9, 5.0}, {2.0, 2.0, 2.3, 2.2}, repeated(4, 1.0)},
         3,
         {kNoValue, kNoValue, kNoValue, 0.6039215686274509}},
        // Period 1: RV and the range share are both 1, leaving the midpoint's
        // one-bar change, except where a zero range or third makes 0 / 0.
        {"period one",
         {{11, 12, 14, 13, 15, 16}, {9, 10, 11, 13, 13, 15}, {1, 2, 0, 4, 5, 6}},
         1,
         {kNoValue, 1.0, kNaN, kNaN, 1.0, 1.5}},
    };
    for (const Case& c : cases) {
        const CallResult result = reactivity(c.bars, c.period);
        EXPECT_TRUE(same_doubles(result.out, c.expected)) << c.name;
        EXPECT_EQ(result.log, std::nullopt) << c.name;
    }
}

// Nothing is requested before the arguments pass, and a negative period is
// refused as storage that cannot be had, without reading the series.
TEST_F(Reactivity, ChecksInOrderBeforeAnyStorage)
{
    struct Case {
        int size;
        int period;
        const char* message;
    };
    const Case cases[] = {
        {0, 3, "REACTIVITY::Passed in Array Size OR Period is Zero"},
        {10, 0, "REACTIVITY::Passed in Array Size OR Period is Zero"},
        {0, 0, "REACTIVITY::Passed in Array Size OR Period is Zero"},
        {0, -1, "REACTIVITY::Passed in Array Size OR Period is Zero"},
        {10, 10, "REACTIVITY::Period is too large for array size"},
        {10, 11, "REACTIVITY::Period is too large for array size"},
        {10, INT_MAX, "REACTIVITY::Period is too large for array size"},
        {-5, 3, "REACTIVITY::Period is too large for array size"},
        {10, -1, kAllocationError},
        {10, -9, kAllocationError},
        {10, INT_MIN, kAllocationError},
        {-5, -7, kAllocationError},
    };
    const Bars bars{repeated(10, 2.0), repeated(10, 1.0), repeated(10, 1.0)};
    for (const Case& c : cases) {
        const int requests_before = storage_requests_made();
        EXPECT_TRUE(refused(reactivity(bars, c.size, c.period), c.message)) << c.size << ", " << c.period;
        EXPECT_EQ(storage_requests_made(), requests_before) << c.size << ", " << c.period;
    }
}

// The range buffer comes first; when it fails, the midpoint buffer is never
// requested. (The sanitizer build fails on the range buffer leaking.) Only
// the straightforward form computes in the buffers; the kernels ask for none.
TEST_F(Reactivity, EitherBufferFailingIsAnAllocationError)
{
    const Bars bars{{11, 12, 14, 13, 15}, {9, 10, 11, 12, 13}, {100, 200, 100, 300, 100}};
    const auto with = [&](Kernel kernel) {
        return call(5, [&](double* out) {
            as_export(kq::reactivity(bars.high.data(), bars.low.data(), bars.third.data(), 5, 2, out, kernel), out, 5);
        });
    };
    for (const int failing_request : {1, 2}) {
        const int requests_before = storage_requests_made();
        const FailingRequest refuse(failing_request);
        EXPECT_TRUE(refused(with(Kernel::reference), kAllocationError));
        EXPECT_EQ(storage_requests_made() - requests_before, failing_request);
    }
    for (const Kernel kernel : {Kernel::reference, fastest_kernel()}) {
        const int requests_before = storage_requests_made();
        EXPECT_EQ(with(kernel).log, std::nullopt);
        EXPECT_EQ(storage_requests_made() - requests_before, kernel == Kernel::reference ? 2 : 0);
    }
}

// Each case has one value, at slot 2, for the window of bars 1 and 2.
TEST_F(Reactivity, UnguardedDivisions)
{
    struct Case {
        const char* name;
        Bars bars;
        double expected;
    };
    const Case cases[] = {
        {"flat window: range and SR are 0", {{10, 11, 12}, {9, 11, 12}, {1, 1, 1}}, kNaN},
        {"third 0 over the window: the mean is 0", {{10, 11, 12}, {9, 10, 11}, {5, 0, 0}}, kNaN},
        {"third[t] 0, rising midpoint", {{10, 11, 12}, {9, 10, 11}, {1, 1, 0}}, kInf},
        {"third[t] 0, falling midpoint", {{12, 11, 10}, {11, 10, 9}, {1, 1, 0}}, -kInf},
        {"third[t] 0, unchanged midpoint", {{10, 12, 10}, {9, 9, 9}, {1, 1, 0}}, kNaN},
        {"third[t] 0, range[t] 0", {{10, 11, 12}, {9, 10, 12}, {1, 1, 0}}, kNaN},
    };
    for (const Case& c : cases) {
        const CallResult result = reactivity(c.bars, 2);
        EXPECT_TRUE(same_doubles(result.out, {kNoValue, kNoValue, c.expected})) << c.name;
        EXPECT_EQ(result.log, std::nullopt) << c.name;
    }
}

// A value depends on bars t - period to t and nothing earlier.
TEST_F(Reactivity, ValueDependsOnlyOnItsWindow)
{
    const int size = 40;
    const int period = 6;
    const Bars bars{wandering_highs(size), wandering_lows(size), wandering_volumes(size)};
    const CallResult full = reactivity(bars, period);
    for (int skip = 1; skip <= size - period - 1; ++skip) {
        const CallResult later =
            reactivity({tail(bars.high, skip), tail(bars.low, skip), tail(bars.third, skip)}, period);
        EXPECT_TRUE(same_doubles(tail(later.out, period), tail(full.out, period + skip)))
            << "without the first " << skip << " bars";
    }
}

// A NaN price reaches the slots whose window holds its bar and, through the
// midpoint change, the slot `period` bars later; a NaN third only the former.
TEST_F(Reactivity, NaNPoisonsTheSlotsThatUseIt)
{
    const int period = 4;
    const std::size_t nan_bar = 9;
    const Bars clean{wandering_highs(20), wandering_lows(20), wandering_volumes(20)};
    const std::vector<double> clean_out = reactivity(clean, period).out;
    struct Case {
        const char* name;
        std::vector<double> Bars::*series;
        std::size_t last_poisoned;
    };
    const Case cases[] = {
        {"high", &Bars::high, nan_bar + period},
        {"low", &Bars::low, nan_bar + period},
        {"third", &Bars::third, nan_bar + period - 1},
    };
    for (const Case& c : cases) {
        Bars bars = clean;
        (bars.*c.series)[nan_bar] = kNaN;
        std::vector<double> expected = clean_out;
        for (std::size_t t = nan_bar; t <= c.last_poisoned; ++t) expected[t] = kNaN;
        EXPECT_TRUE(same_doubles(reactivity(bars, period).out, expected)) << "NaN " << c.name;
    }
}

}  // namespace
}  // namespace kq::test
