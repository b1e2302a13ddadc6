// Every fast kernel, and what each export picks on this processor, against
// the straightforward windows, bit for bit (a NaN's sign and payload too), on
// prices and on data built to break them: ties, flat stretches, NaN,
// infinities, -0.0, huge values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "export_call.h"
#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "kernels_here.h"
#include "kq_inds.h"
#include "simd/kernel.h"

namespace kq::test {
namespace {

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> third;
};

// Whole cents: many moves are zero and many windows share their extremes.
Bars prices(int n, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    const auto cents = [&engine](int below) { return static_cast<int>(engine() % static_cast<unsigned>(below)); };
    Bars bars;
    int close = 10'000;
    for (int i = 0; i < n; ++i) {
        close += cents(41) - 20;
        const int high = close + cents(30);
        bars.high.push_back(high / 100.0);
        bars.low.push_back((high - cents(60)) / 100.0);
        bars.third.push_back(1000.0 * (1 + cents(9)));
    }
    return bars;
}

// Long runs of one bar, high equal to low half the time: flat windows divide
// 0 by 0, and the extremes tie throughout.
Bars flat_stretches(int n, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    Bars bars;
    double high = 5.0;
    double low = 5.0;
    double third = 0.0;
    for (int i = 0; i < n; ++i) {
        if (engine() % 23 == 0) {
            high = static_cast<double>(engine() % 4);
            low = engine() % 2 == 0 ? high : high - 1.0;
            third = static_cast<double>(engine() % 3);
        }
        bars.high.push_back(high);
        bars.low.push_back(low);
        bars.third.push_back(third);
    }
    return bars;
}

// Mostly small whole numbers, so that ties are common, among signed zeros,
// NaN, infinities, values whose sums overflow, and subnormals.
double special_value(std::mt19937_64& engine)
{
    static constexpr double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e308, -1e308, 5e-324, -5e-324, 0.1};
    const std::uint64_t pick = engine() % 40;
    if (pick < std::size(specials)) return specials[pick];
    return static_cast<double>(static_cast<int>(engine() % 7) - 3);
}

Bars specials(int n, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    Bars bars;
    for (int i = 0; i < n; ++i) {
        bars.high.push_back(special_value(engine));
        bars.low.push_back(special_value(engine));
        bars.third.push_back(special_value(engine));
    }
    return bars;
}

// Signed zeros among a few whole numbers: extremes tie between +0.0 and
// -0.0, and a window of -0.0 ranges sums to +0.0, both of which decide the
// sign of a zero or an infinity that follows.
Bars signed_zeros(int n, std::uint64_t seed)
{
    static constexpr double values[] = {0.0, -0.0, 0.0, -0.0, 1.0, -1.0, 2.0};
    std::mt19937_64 engine(seed);
    const auto pick = [&engine] { return values[engine() % std::size(values)]; };
    Bars bars;
    for (int i = 0; i < n; ++i) {
        bars.high.push_back(pick());
        bars.low.push_back(pick());
        bars.third.push_back(pick());
    }
    return bars;
}

// Bars `from` .. `from + size - 1`, in vectors of exactly that length, so
// that the sanitizer build catches a read past either end.
Bars slice(const Bars& bars, int from, int size)
{
    const auto part = [&](const std::vector<double>& v) {
        return std::vector<double>(v.begin() + from, v.begin() + from + size);
    };
    return {part(bars.high), part(bars.low), part(bars.third)};
}

// No kernel: the export itself, as the host calls it.
using Compute = std::function<void(Bars&, int size, int period, double* out, std::optional<Kernel> kernel)>;

struct Indicator {
    const char* name;
    Compute compute;
};

const Indicator indicators[] = {
    {"cmo",
     [](Bars& bars, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel) return as_export(cmo(bars.high.data(), size, period, out, *kernel), out, size);
         kq_cmo(bars.high.data(), size, period, out);
     }},
    {"demark",
     [](Bars& bars, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel) return as_export(demark(bars.high.data(), bars.low.data(), size, period, out, *kernel), out, size);
         kq_demark(bars.high.data(), bars.low.data(), size, period, out);
     }},
    {"rwihi",
     [](Bars& bars, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel)
             return as_export(
                 random_walk_index(WalkOf::highs, bars.high.data(), bars.low.data(), size, period, out, *kernel), out,
                 size);
         kq_rwihi(bars.high.data(), bars.low.data(), size, period, out);
     }},
    {"rwilo",
     [](Bars& bars, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel)
             return as_export(
                 random_walk_index(WalkOf::lows, bars.high.data(), bars.low.data(), size, period, out, *kernel), out,
                 size);
         kq_rwilo(bars.high.data(), bars.low.data(), size, period, out);
     }},
    {"reactivity",
     [](Bars& bars, int size, int period, double* out, std::optional<Kernel> kernel) {
         if (kernel)
             return as_export(
                 reactivity(bars.high.data(), bars.low.data(), bars.third.data(), size, period, out, *kernel), out,
                 size);
         kq_reactivity(bars.high.data(), bars.low.data(), bars.third.data(), size, period, out);
     }},
};

void PrintTo(const Indicator& indicator, std::ostream* os) { *os << indicator.name; }

struct Form {
    const char* name;
    std::optional<Kernel> kernel;
};

// The kernels this processor runs, and the export's own choice.
std::vector<Form> fast_forms()
{
    std::vector<Form> forms;
    for (const Kernel kernel : fast_kernels_here()) forms.push_back({kernel_label(kernel), kernel});
    forms.push_back({"export", std::nullopt});
    return forms;
}

struct Case {
    int period;
    int size;
};

// Every period to 300 with one to eight values, so that the slots fill no
// register or leave every possible remainder; windows longer than the
// kernels' pieces; and runs across many tiles of slots.
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (int period = 1; period <= 300; ++period)
        for (int values = 1; values <= 8; ++values) all.push_back({period, period + values});
    for (int period : {255, 256, 257, 511, 512, 513, 700}) all.push_back({period, period + 77});
    for (int period = 1; period <= 24; ++period) all.push_back({period, period + 700 + period % 5});
    for (int period : {50, 64, 100, 129, 256, 257, 300}) all.push_back({period, period + 600});
    return all;
}

class Kernels : public ExportTest, public ::testing::WithParamInterface<Indicator> {
protected:
    CallResult run(Bars& bars, const Case& c, std::optional<Kernel> kernel)
    {
        return call(c.size, [&](double* out) { GetParam().compute(bars, c.size, c.period, out, kernel); });
    }
};

TEST_P(Kernels, MatchTheWindowsBitForBit)
{
    const std::vector<Form> forms = fast_forms();
    const struct {
        const char* name;
        Bars bars;
    } data[] = {
        {"prices", prices(2000, 1)},
        {"flat stretches", flat_stretches(2000, 2)},
        {"specials", specials(2000, 3)},
        {"signed zeros", signed_zeros(2000, 4)},
    };
    for (const auto& [data_name, source] : data) {
        int from = 0;
        for (const Case& c : cases()) {
            from = (from + 131) % (2000 - c.size);
            Bars bars = slice(source, from, c.size);
            const CallResult expected = run(bars, c, Kernel::reference);
            ASSERT_EQ(expected.log, std::nullopt);
            for (const Form& form : forms) {
                const CallResult actual = run(bars, c, form.kernel);
                if (!identical_doubles(actual.out, expected.out) || actual.log) {
                    ADD_FAILURE() << form.name << " on " << data_name << " from bar " << from << ", period " << c.period
                                  << ", size " << c.size << ": "
                                  << identical_doubles(actual.out, expected.out).message();
                    return;
                }
            }
        }
    }
}

// Sweeps over several tiles of 256 slots whose last tile is narrower than a
// register (one to three slots with AVX2, one with SSE2): that tile steps
// back over slots already written. Slots are size - period, or one more for
// the random walk index, so four sizes give every remainder to both.
TEST_P(Kernels, MatchTheWindowsWhereTheLastTileIsNarrowerThanARegister)
{
    const Bars source = prices(1200, 5);
    for (int tiles : {1, 2}) {
        for (int period : {1, 2, 3, 5, 14, 257, 300}) {
            for (int extra = 0; extra <= 3; ++extra) {
                const Case c{period, period + tiles * 256 + extra};
                Bars bars = slice(source, 0, c.size);
                const CallResult expected = run(bars, c, Kernel::reference);
                ASSERT_EQ(expected.log, std::nullopt);
                for (const Form& form : fast_forms()) {
                    const CallResult actual = run(bars, c, form.kernel);
                    EXPECT_TRUE(identical_doubles(actual.out, expected.out))
                        << form.name << ", period " << c.period << ", size " << c.size;
                    EXPECT_EQ(actual.log, std::nullopt) << form.name;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Indicators, Kernels, ::testing::ValuesIn(indicators),
                         [](const ::testing::TestParamInfo<Indicator>& param_info) {
                             return std::string(param_info.param.name);
                         });

// An x86 build that lost its AVX2 units would pass every other test.
TEST(KernelChoice, ExportsTakeAvx2WhereTheProcessorHasIt)
{
#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && (defined(__GNUC__) || defined(__clang__))
    EXPECT_EQ(kernel_runs_here(Kernel::avx2), cpu_has_avx2());
    EXPECT_EQ(fastest_kernel(), cpu_has_avx2() ? Kernel::avx2 : Kernel::sse2);
#endif
}

}  // namespace
}  // namespace kq::test
