// Every kernel this processor runs, and the call without one (the process's
// choice), against every other, bit for bit (a NaN's sign and payload too),
// for each indicator of the table that has kernels: on prices and on data
// built to break them: ties, flat stretches, NaNs of both signs and several
// payloads, infinities, -0.0, subnormals, huge values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "api/indicator_table.h"
#include "export_call.h"
#include "kernels_here.h"
#include "nan_heavy_bars.h"
#include "simd/kernel.h"

namespace kq::test {
namespace {

using api::Indicator;

// Each series under the name of the column an input reads it from.
struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;  // between low and high, where both are numbers
    std::vector<double> volume;
};

// The series an input reads by default, by its column.
const std::vector<double>& column(const Bars& bars, std::string_view name)
{
    if (name == "high") return bars.high;
    if (name == "low") return bars.low;
    if (name == "volume") return bars.volume;
    return bars.close;
}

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
        const int low = high - cents(60);
        bars.high.push_back(high / 100.0);
        bars.low.push_back(low / 100.0);
        bars.close.push_back((low + cents(high - low + 1)) / 100.0);
        bars.volume.push_back(1000.0 * (1 + cents(9)));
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
    double close = 5.0;
    double volume = 0.0;
    for (int i = 0; i < n; ++i) {
        if (engine() % 23 == 0) {
            high = static_cast<double>(engine() % 4);
            low = engine() % 2 == 0 ? high : high - 1.0;
            close = engine() % 2 == 0 ? high : low;
            volume = static_cast<double>(engine() % 3);
        }
        bars.high.push_back(high);
        bars.low.push_back(low);
        bars.close.push_back(close);
        bars.volume.push_back(volume);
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
    for (int i = 0; i < n; ++i)
        for (auto* s : {&bars.high, &bars.low, &bars.close, &bars.volume}) s->push_back(special_value(engine));
    return bars;
}

// Signed zeros among a few whole numbers: extremes tie between +0.0 and
// -0.0, and a window of -0.0 ranges sums to +0.0, both of which decide the
// sign of a zero or an infinity that follows.
Bars signed_zeros(int n, std::uint64_t seed)
{
    static constexpr double values[] = {0.0, -0.0, 0.0, -0.0, 1.0, -1.0, 2.0};
    std::mt19937_64 engine(seed);
    Bars bars;
    for (int i = 0; i < n; ++i)
        for (auto* s : {&bars.high, &bars.low, &bars.close, &bars.volume})
            s->push_back(values[engine() % std::size(values)]);
    return bars;
}

// Where two NaNs meet in one operation, the kernels must give the one the
// straightforward form gives: NaNs of both signs and several payloads.
Bars mixed_nans(int n, std::uint64_t seed)
{
    const HeavyBars heavy = nan_heavy_bars(n, seed, 250, 20);
    return {heavy.series[0], heavy.series[1], heavy.series[2], heavy.series[2]};
}

// Bars `from` .. `from + size - 1`, in vectors of exactly that length, so
// that the sanitizer build catches a read past either end.
Bars slice(const Bars& bars, int from, int size)
{
    const auto part = [&](const std::vector<double>& v) {
        return std::vector<double>(v.begin() + from, v.begin() + from + size);
    };
    return {part(bars.high), part(bars.low), part(bars.close), part(bars.volume)};
}

struct Form {
    std::string name;
    std::optional<Kernel> kernel;  // none: the call without a kernel
};

// Every kernel that runs here, and the process's own choice.
std::vector<Form> forms()
{
    std::vector<Form> all;
    for (const Kernel kernel : all_kernels())
        if (kernel_runs_here(kernel)) all.push_back({kernel_label(kernel), kernel});
    all.push_back({"chosen", std::nullopt});
    return all;
}

struct Outcome {
    std::optional<std::string> refusal;
    std::vector<double> out;  // on success
};

constexpr std::uint64_t kUnwritten = 0x7FF4'0000'DEAD'BEEFull;
constexpr std::size_t kGuardSlots = 8;

// One call through the table on `size` marked slots and a guard zone.
Outcome run(const Indicator& indicator, const Bars& bars, int size, const std::array<int, 2>& params, const Form& form)
{
    api::Arguments arguments;
    std::size_t real = 0;
    for (const api::Input& input : indicator.inputs) {
        if (input.element != api::Element::real) continue;
        arguments.reals[real] = column(bars, input.column).data();
        ++real;
    }
    arguments.size = size;
    arguments.parameters = params;
    const auto slots = static_cast<std::size_t>(size);
    std::vector<double> out(slots + kGuardSlots, std::bit_cast<double>(kUnwritten));
    const Status status = form.kernel ? indicator.compute_with(arguments, out.data(), *form.kernel)
                                      : indicator.compute(arguments, out.data());
    for (std::size_t i = slots; i < out.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), kUnwritten) << form.name << " wrote guard slot " << i - slots;
    if (!status) return {std::string(status.message()), {}};
    out.resize(slots);
    for (std::size_t i = 0; i < slots; ++i)
        EXPECT_NE(std::bit_cast<std::uint64_t>(out[i]), kUnwritten) << form.name << " left slot " << i;
    return {std::nullopt, std::move(out)};
}

std::array<int, 2> defaults(const Indicator& indicator)
{
    std::array<int, 2> params{};
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) params[p] = indicator.parameters[p].default_value;
    return params;
}

struct Case {
    std::array<int, 2> params;
    int size;
};

std::string describe(const Indicator& indicator, const Case& c)
{
    std::string text = "size " + std::to_string(c.size);
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p)
        text += ", " + std::string(indicator.parameters[p].name) + " " + std::to_string(c.params[p]);
    return text;
}

// Every form against every other on one case; false after the first
// disagreement, or after a refusal of bars like a chart's.
bool agree(const Indicator& indicator, const Bars& bars, const Case& c, const std::string& where, bool chart_bars)
{
    const std::vector<Form> all = forms();
    std::vector<Outcome> outcomes;
    for (const Form& form : all) outcomes.push_back(run(indicator, bars, c.size, c.params, form));
    if (chart_bars && outcomes[0].refusal) {
        ADD_FAILURE() << all[0].name << " refused on " << where << ", " << describe(indicator, c) << ": "
                      << *outcomes[0].refusal;
        return false;
    }
    for (std::size_t a = 0; a < all.size(); ++a) {
        for (std::size_t b = a + 1; b < all.size(); ++b) {
            const Outcome& x = outcomes[a];
            const Outcome& y = outcomes[b];
            const ::testing::AssertionResult same =
                x.refusal == y.refusal ? identical_doubles(x.out, y.out)
                                       : ::testing::AssertionFailure() << x.refusal.value_or("success") << " against "
                                                                       << y.refusal.value_or("success");
            if (!same) {
                ADD_FAILURE() << all[a].name << " against " << all[b].name << " on " << where << ", "
                              << describe(indicator, c) << ": " << same.message();
                return false;
            }
        }
    }
    return true;
}

// The window, the first parameter, through every length to 300 where it may
// run up to the size, else from its least value on; each with one to eight
// values after the warm-up, so that the slots fill no register or leave
// every remainder; windows longer than the kernels' pieces; and runs across
// many tiles of slots. The other parameters at their defaults.
std::vector<Case> window_cases(const Indicator& indicator)
{
    const api::Parameter& window = indicator.parameters[0];
    const bool up_to_size = window.max_expression == "size - 1";
    const int last = up_to_size ? 300 : window.min + 40;
    std::vector<Case> all;
    const auto add = [&](int period, int size) {
        std::array<int, 2> params = defaults(indicator);
        params[0] = period;
        all.push_back({params, size});
    };
    for (int period = std::max(window.min, 1); period <= last; ++period)
        for (int values = 1; values <= 8; ++values) add(period, period + values);
    for (int period : {255, 256, 257, 511, 512, 513, 700})
        if (up_to_size) add(period, period + 77);
    for (int period = std::max(window.min, 1); period <= window.min + 24; ++period)
        add(period, period + 700 + period % 5);
    for (int period : {50, 64, 100, 129, 256, 257, 300})
        if (period >= window.min) add(period, period + 600);
    return all;
}

struct Subject {
    const Indicator* indicator;
};

void PrintTo(const Subject& subject, std::ostream* os) { *os << subject.indicator->export_name; }

std::vector<Subject> with_kernels()
{
    std::vector<Subject> all;
    for (const Indicator& indicator : api::indicators())
        if (indicator.has_kernels) all.push_back({&indicator});
    return all;
}

class Kernels : public ::testing::TestWithParam<Subject> {};

TEST_P(Kernels, MatchTheWindowsBitForBit)
{
    const Indicator& indicator = *GetParam().indicator;
    const struct {
        const char* name;
        Bars bars;
        bool chart_bars;
    } data[] = {
        {"prices", prices(2000, 1), true},          {"flat stretches", flat_stretches(2000, 2), false},
        {"specials", specials(2000, 3), false},     {"signed zeros", signed_zeros(2000, 4), false},
        {"mixed NaNs", mixed_nans(2000, 6), false},
    };
    for (const auto& [data_name, source, chart_bars] : data) {
        int from = 0;
        for (const Case& c : window_cases(indicator)) {
            from = (from + 131) % (2000 - c.size);
            if (!agree(indicator, slice(source, from, c.size), c,
                       std::string(data_name) + " from bar " + std::to_string(from), chart_bars))
                return;
        }
    }
}

// Sweeps over several tiles of 256 slots whose last tile is narrower than a
// register (one to seven slots with AVX-512, one to three with AVX2, one
// with SSE2): that tile steps back over slots already written. Slots are
// size - period, or one more where the first slot has a value at period - 1,
// so eight sizes give every remainder to each.
TEST_P(Kernels, MatchTheWindowsWhereTheLastTileIsNarrowerThanARegister)
{
    const Indicator& indicator = *GetParam().indicator;
    const Bars source = prices(1200, 5);
    for (int tiles : {1, 2}) {
        for (int period : {1, 2, 3, 5, 14, 32, 33, 257, 300}) {
            if (period < indicator.parameters[0].min) continue;
            for (int extra = 0; extra <= 7; ++extra) {
                Case c{defaults(indicator), period + tiles * 256 + extra};
                c.params[0] = period;
                if (!agree(indicator, slice(source, 0, c.size), c, "prices", true)) return;
            }
        }
    }
}

// Each parameter after the first through its least values and past its
// default, on every kind of bars.
TEST_P(Kernels, MatchWhateverTheOtherParameters)
{
    const Indicator& indicator = *GetParam().indicator;
    const Bars sources[] = {prices(400, 7), mixed_nans(400, 8), flat_stretches(400, 9)};
    for (std::size_t p = 1; p < indicator.parameters.size(); ++p) {
        const api::Parameter& parameter = indicator.parameters[p];
        std::vector<int> values;
        for (int v = parameter.min; v <= parameter.min + 8; ++v) values.push_back(v);
        values.push_back(parameter.default_value);
        values.push_back(2 * parameter.default_value + 1);
        for (const int value : values) {
            if (parameter.max && value > *parameter.max) continue;
            for (const Bars& source : sources) {
                for (const int size : {indicator.parameters[0].default_value + 3, 400}) {
                    Case c{defaults(indicator), size};
                    c.params[p] = value;
                    if (!agree(indicator, slice(source, 0, size), c, std::string(parameter.name) + " sweep", false))
                        return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Indicators, Kernels, ::testing::ValuesIn(with_kernels()),
                         [](const ::testing::TestParamInfo<Subject>& param_info) {
                             return std::string(param_info.param.indicator->command);
                         });

// An x86 build that lost its AVX2 or AVX-512 units would pass every other
// test. 32-bit builds have no AVX-512 units.
TEST(KernelChoice, ExportsTakeAvx2OrAvx512WhereTheProcessorHasIt)
{
#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && (defined(__GNUC__) || defined(__clang__))
#if defined(__x86_64__)
    const bool avx512 = cpu_has_avx512();
#else
    const bool avx512 = false;
#endif
    EXPECT_EQ(kernel_runs_here(Kernel::avx2), cpu_has_avx2());
    EXPECT_EQ(kernel_runs_here(Kernel::avx512), avx512);
    EXPECT_EQ(fastest_kernel(), avx512 ? Kernel::avx512 : cpu_has_avx2() ? Kernel::avx2 : Kernel::sse2);
#endif
}

// NEON is part of every AArch64 processor, so an AArch64 build always takes it.
TEST(KernelChoice, ExportsTakeNeonOnAarch64)
{
#if defined(__aarch64__)
    EXPECT_TRUE(kernel_runs_here(Kernel::neon));
    EXPECT_EQ(fastest_kernel(), Kernel::neon);
#else
    EXPECT_FALSE(kernel_runs_here(Kernel::neon));
#endif
}

}  // namespace
}  // namespace kq::test
