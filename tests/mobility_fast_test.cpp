// The fast forms of the Mobility Oscillator against the reference form, bit
// for bit: each kernel this build and processor can run (portable, SSE2,
// AVX2), and the one the export picks, on random and adversarial data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/double_array.h"
#include "export_call.h"
#include "indicators/mobility/mobility.h"
#include "indicators/mobility/mobility_fast.h"
#include "indicators/mobility/row_fold.h"
#include "kernels_here.h"
#include "kq_inds.h"
#include "one_distribution.h"

namespace kq {
namespace {

using test::CallResult;
using test::distribution;
using test::Distribution;
using test::fast_kernels_here;
using test::identical_doubles;
using test::kernel_label;
using test::kInf;
using test::kNaN;

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    int integer(int from, int to) { return std::uniform_int_distribution<int>(from, to)(engine_); }
    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    template <class T> const T& pick(const std::vector<T>& values)
    {
        return values[static_cast<std::size_t>(integer(0, static_cast<int>(values.size()) - 1))];
    }

private:
    std::mt19937_64 engine_;
};

// ---------------------------------------------------------------------------
// Highest of a window.

TEST(MobilityFastHighest, MatchesTheWindowsOwnScan)
{
    Random random(1);
    const std::vector<double> pool{kNaN, kInf, -kInf, 0.0, -0.0, 1.0, 1.0, 2.0, -3.5, 1e308, -1e-310};
    for (int round = 0; round < 4000; ++round) {
        const int size = random.integer(1, 70);
        const double nan_share = random.pick(std::vector<double>{0.0, 0.02, 0.3});
        DoubleArray window(size);
        for (int i = 1; i <= size; ++i) {
            window.at(i) = random.chance(nan_share) ? kNaN
                           : random.chance(0.5)     ? random.pick(pool)
                                                    : random.uniform(-5.0, 5.0);
        }
        // The window's elements as a series holds them, oldest first.
        const std::vector<double> series(std::make_reverse_iterator(window.data + size),
                                         std::make_reverse_iterator(window.data));
        EXPECT_TRUE(identical_doubles({mobility_fast::highest(series.data() + size - 1, size)}, {window.highest()}))
            << "round " << round;
    }
}

// The extremes carried from bar to bar against both windows' own scans at
// every bar: ties of +0.0 and -0.0 (the newest one is the extreme), equal
// extremes leaving one by one, NaN entering, staying and leaving, and long
// runs without a NaN between them.
TEST(MobilityFastExtremes, MatchTheWindowsOwnScansAtEveryBar)
{
    Random random(12);
    const std::vector<double> pool{0.0, -0.0, 1.0, -1.0, 2.0, kInf, -kInf};
    for (int round = 0; round < 600; ++round) {
        const int bars = random.integer(1, 24);
        const double nan_share = random.pick(std::vector<double>{0.0, 0.0, 0.01, 0.1});
        const bool few_values = random.chance(0.5);  // many ties
        auto value = [&] {
            if (random.chance(nan_share)) return kNaN;
            return few_values ? random.pick(pool) : random.uniform(-3.0, 3.0);
        };
        // The series, and the windows of the plain steps beside it.
        std::vector<double> high_series;
        std::vector<double> low_series;
        for (int bar = 0; bar < bars + 119; ++bar) {
            high_series.push_back(value());
            low_series.push_back(value());
        }
        PrependWindow highs(bars);
        PrependWindow lows(bars);
        for (int k = 1; k <= bars; ++k) {
            highs.at(k) = high_series[static_cast<std::size_t>(bars - k)];
            lows.at(k) = low_series[static_cast<std::size_t>(bars - k)];
        }
        mobility_fast::WindowExtremes extremes(high_series.data(), low_series.data(), bars);
        extremes.filled();
        for (int bar = bars - 1; bar < bars + 119; ++bar) {
            if (bar > bars - 1) {
                highs.push(high_series[static_cast<std::size_t>(bar)]);
                lows.push(low_series[static_cast<std::size_t>(bar)]);
                extremes.pushed(bar);
            }
            ASSERT_TRUE(identical_doubles({extremes.highest(), extremes.lowest()}, {highs.highest(), lows.lowest()}))
                << "round " << round << ", bar " << bar << ", " << bars << " bars";
        }
    }
}

// ---------------------------------------------------------------------------
// The rows a bar's output reads, folded alone: each form against the plain
// share rule summed in its order, on the windows where a shortcut for the
// share goes wrong (signed zeros, point masses on and off a boundary, a
// range or a boundary's distance that overflows).

TEST(MobilityRowFold, MatchesThePlainRuleOnEdgeWindows)
{
    const double big = 1e308;
    struct Case {
        const char* what;
        std::vector<double> highs;  // oldest first, as the series hold them
        std::vector<double> lows;
        std::vector<double> boundaries;
    };
    const std::vector<Case> cases{
        {"point masses of signed zeros",
         {-0.0, 0.0, 0.0, -0.0, -1e-5},
         {0.0, -0.0, 0.0, 0.0, -1e-5},
         {-0.0, 0.0, 1e-9, -1e-9, -1e-5}},
        {"point masses on and between boundaries",
         {1.0, 2.0, 1.5, 3.0, 1.0},
         {1.0, 2.0, 1.5, 0.0, 0.0},
         {1.0, 1.5, 2.0, 0.5, 3.0, 2.5}},
        {"ranges that overflow",
         {big, 1.0, big, -1.0},
         {-big, 0.0, -0.5 * big, -2.0},
         {0.0, 0.9 * big, -0.9 * big, big, -big, 0.5}},
        {"boundaries far below the lows",
         {big, big, 2.0},
         {0.75 * big, 0.5 * big, 1.0},
         {-big, -0.5 * big, 0.6 * big, 1.5}},
        {"tiny and subnormal ranges",
         {1e-300, 5e-324, 1.0 + 0x1p-52},
         {0.0, 0.0, 1.0},
         {1e-310, 5e-324, 1.0, 0x1p-1074, 1e-301}},
    };
    for (const Kernel kernel : fast_kernels_here()) {
        const mobility_rows::FoldRows fold = mobility_rows::fold_rows_for(kernel);
        for (const Case& c : cases) {
            const int bars = static_cast<int>(c.highs.size());
            // Row 1's boundary goes first, unread: the fold takes rows 2 on.
            std::vector<double> boundaries{0.0};
            boundaries.insert(boundaries.end(), c.boundaries.begin(), c.boundaries.end());
            std::vector<double> plain;
            for (const double b : c.boundaries) {
                double sum = 0.0;
                for (std::size_t k = c.highs.size(); k-- > 0;) {
                    const double h = c.highs[k];
                    const double l = c.lows[k];
                    sum += h == l && !(b < h) && !(b > h) ? 1.0 : b >= h ? 1.0 : b > l ? (b - l) / (h - l) : 0.0;
                }
                plain.push_back(sum / bars);
            }
            // Every count of rows, since the forms take few rows and many
            // in different registers; the last rows first, so that each
            // boundary is folded in some lane other than the first.
            for (int count = 1; count <= static_cast<int>(c.boundaries.size()); ++count) {
                std::vector<int> rows;
                for (int r = 0; r < count; ++r) rows.push_back(static_cast<int>(c.boundaries.size()) + 1 - r);
                std::vector<double> folded(static_cast<std::size_t>(count));
                fold(mobility_rows::RowFold{boundaries.data(), rows.data(), count, &c.highs.back(), &c.lows.back(),
                                            bars},
                     folded.data());
                std::vector<double> expected;
                for (const int row : rows) expected.push_back(plain[static_cast<std::size_t>(row - 2)]);
                EXPECT_TRUE(identical_doubles(folded, expected))
                    << kernel_label(kernel) << ", " << c.what << ", " << count << " rows";
            }

            // The usual bar's four rows, every two pairs of neighbouring
            // boundaries: for the whole window, and for two windows a bar
            // apart, one bar shorter.
            auto plain_row = [&c](double b, int newest, int length) {
                double sum = 0.0;
                for (int k = 0; k < length; ++k) {
                    const double h = c.highs[static_cast<std::size_t>(newest - k)];
                    const double l = c.lows[static_cast<std::size_t>(newest - k)];
                    sum += h == l && !(b < h) && !(b > h) ? 1.0 : b >= h ? 1.0 : b > l ? (b - l) / (h - l) : 0.0;
                }
                return sum / length;
            };
            const mobility_rows::FourRowForms four = mobility_rows::four_rows_for(kernel);
            const double* const pairs = c.boundaries.data();
            for (int a = 0; a + 1 < static_cast<int>(c.boundaries.size()); ++a) {
                for (int b = 0; b + 1 < static_cast<int>(c.boundaries.size()); ++b) {
                    const int newest = bars - 1;
                    std::vector<double> one(4);
                    four.one({{pairs + a, pairs + b}, &c.highs.back(), &c.lows.back(), bars}, one.data());
                    std::vector<double> two(8);
                    four.two({{pairs + b, pairs + a, pairs + a, pairs + b}, &c.highs.back(), &c.lows.back(), bars - 1},
                             two.data());
                    auto expected = [&](int first, int second, int end, int length) {
                        return std::vector<double>{
                            plain_row(pairs[first], end, length), plain_row(pairs[first + 1], end, length),
                            plain_row(pairs[second], end, length), plain_row(pairs[second + 1], end, length)};
                    };
                    std::vector<double> both = expected(b, a, newest - 1, bars - 1);
                    const std::vector<double> newer = expected(a, b, newest, bars - 1);
                    both.insert(both.end(), newer.begin(), newer.end());
                    EXPECT_TRUE(identical_doubles(one, expected(a, b, newest, bars)))
                        << kernel_label(kernel) << ", " << c.what << ", one bar, pairs " << a << ", " << b;
                    EXPECT_TRUE(identical_doubles(two, both))
                        << kernel_label(kernel) << ", " << c.what << ", two bars, pairs " << a << ", " << b;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// One bar's distribution: the kernels called straight, on any boundaries.

::testing::AssertionResult same_distribution(const Distribution& fast, const Distribution& reference)
{
    if (fast.computed != reference.computed)
        return ::testing::AssertionFailure() << "window check " << fast.computed << ", expected " << reference.computed;
    return identical_doubles(fast.cpdf, reference.cpdf);
}

// The boundaries exactly as the oscillator builds them for this window.
std::vector<double> boundaries_of(const std::vector<double>& highs, const std::vector<double>& lows, int resolution)
{
    PrependWindow high_window(static_cast<std::int64_t>(highs.size()));
    PrependWindow low_window(static_cast<std::int64_t>(lows.size()));
    for (int k = 1; k <= high_window.size; ++k) {
        high_window.at(k) = highs[static_cast<std::size_t>(k - 1)];
        low_window.at(k) = lows[static_cast<std::size_t>(k - 1)];
    }
    const double lowest = low_window.lowest();
    const double step = (high_window.highest() - lowest) / static_cast<double>(resolution);
    std::vector<double> boundaries;
    for (int j = 1; j <= resolution + 1; ++j) boundaries.push_back(static_cast<double>(j - 1) * step + lowest);
    return boundaries;
}

struct Window {
    std::vector<double> highs;
    std::vector<double> lows;
};

// Bars of every width: a few wide ones, many narrow ones, point masses, and
// (with `on_grid`) ends on whole numbers so that they meet the boundaries.
Window random_window(Random& random, int bars, bool on_grid)
{
    Window window;
    for (int k = 0; k < bars; ++k) {
        double low = on_grid ? random.integer(0, 12) : random.uniform(95.0, 105.0);
        double width = random.chance(0.2)   ? 0.0
                       : random.chance(0.2) ? random.uniform(0.0, 10.0)
                                            : random.uniform(0.0, 1.0);
        if (on_grid) width = std::floor(width);
        window.lows.push_back(low);
        window.highs.push_back(low + width);
    }
    return window;
}

TEST(MobilityFastDistribution, MatchesTheReferenceOnTheOscillatorsBoundaries)
{
    Random random(2);
    std::vector<int> resolutions;
    for (int resolution = 3; resolution <= 64; ++resolution) resolutions.push_back(resolution);
    for (int resolution : {70, 99, 127, 128, 200}) resolutions.push_back(resolution);
    for (Kernel kernel : fast_kernels_here()) {
        for (int resolution : resolutions) {
            for (int round = 0; round < 6; ++round) {
                const int bars = round == 0 ? 5 : round == 1 ? random.integer(30, 70) : random.integer(5, 60);
                const Window window = random_window(random, bars, round % 2 == 0);
                const std::vector<double> boundaries = boundaries_of(window.highs, window.lows, resolution);
                EXPECT_TRUE(same_distribution(distribution(kernel, boundaries, window.highs, window.lows),
                                              distribution(Kernel::reference, boundaries, window.highs, window.lows)))
                    << kernel_label(kernel) << ", resolution " << resolution << ", " << bars << " bars";
            }
        }
    }
}

// Boundaries out of order, repeated, NaN or infinite, window lows below B(1),
// NaN and infinite highs and lows, and highs below lows: whatever arrives,
// the fast kernels answer as the reference does.
TEST(MobilityFastDistribution, MatchesTheReferenceOnAnyBoundaries)
{
    Random random(3);
    const std::vector<double> specials{kNaN, kInf, -kInf, 0.0, -0.0, 1e-320, 100.0, 100.5, 101.0};
    for (Kernel kernel : fast_kernels_here()) {
        for (int round = 0; round < 1500; ++round) {
            const int count = random.integer(2, 140);
            const int bars = random.integer(1, 70);
            Window window = random_window(random, bars, random.chance(0.5));
            std::vector<double> boundaries = boundaries_of(window.highs, window.lows, count - 1);
            const int style = round % 5;
            for (double& boundary : boundaries) {
                if (style == 1 && random.chance(0.1)) boundary = random.pick(specials);
                if (style == 2 && random.chance(0.3)) boundary = random.uniform(90.0, 115.0);
            }
            if (style == 4) {
                // In order but bunched: far from where interpolation puts them.
                const double lowest = *std::min_element(window.lows.begin(), window.lows.end());
                for (double& boundary : boundaries) boundary = lowest + std::pow(random.uniform(0.0, 1.0), 4) * 20.0;
                std::sort(boundaries.begin(), boundaries.end());
                boundaries[0] = lowest;
            }
            if (style == 3) {
                for (int k = 0; k < bars; ++k) {
                    if (random.chance(0.05)) window.highs[static_cast<std::size_t>(k)] = random.pick(specials);
                    if (random.chance(0.05)) window.lows[static_cast<std::size_t>(k)] = random.pick(specials);
                }
            }
            if (style != 4 && random.chance(0.2)) boundaries[0] += random.uniform(0.0, 3.0);  // above some lows
            EXPECT_TRUE(same_distribution(distribution(kernel, boundaries, window.highs, window.lows),
                                          distribution(Kernel::reference, boundaries, window.highs, window.lows)))
                << kernel_label(kernel) << ", round " << round << ", " << count << " boundaries, " << bars << " bars";
        }
    }
}

// Bars a few units in the last place wide, far from zero: the boundaries
// repeat and lie unevenly, so that placing a bar by interpolation misses.
TEST(MobilityFastDistribution, MatchesTheReferenceOnCoarselyRoundedBoundaries)
{
    Random random(4);
    const double base = 1e6;
    const double ulp = std::nextafter(base, 2 * base) - base;
    for (Kernel kernel : fast_kernels_here()) {
        for (int round = 0; round < 400; ++round) {
            const int bars = random.integer(5, 40);
            Window window;
            for (int k = 0; k < bars; ++k) {
                const double low = base + ulp * random.integer(0, 6);
                window.lows.push_back(low);
                window.highs.push_back(low + ulp * random.integer(0, 3));
            }
            window.highs[0] = base + 9 * ulp;
            window.lows[1] = base;
            const std::vector<double> boundaries = boundaries_of(window.highs, window.lows, random.integer(3, 60));
            EXPECT_TRUE(same_distribution(distribution(kernel, boundaries, window.highs, window.lows),
                                          distribution(Kernel::reference, boundaries, window.highs, window.lows)))
                << kernel_label(kernel) << ", round " << round;
        }
    }
}

// ---------------------------------------------------------------------------
// Whole calls: output and log line of each fast path against the reference.

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    int size() const { return static_cast<int>(high.size()); }
};

// A walk in whole cents: bars that never fail.
Bars cents_walk(Random& random, int count)
{
    Bars bars;
    double close = 50.0;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close = std::max(10.0, std::round((close + random.uniform(-0.3, 0.3)) * 100.0) / 100.0);
        const double high = std::max(open, close) + (random.chance(0.1) ? 0.0 : random.integer(0, 20) / 100.0);
        const double low = std::min(open, close) - (random.chance(0.1) ? 0.0 : random.integer(0, 20) / 100.0);
        bars.high.push_back(high);
        bars.low.push_back(random.chance(0.05) ? high : low);  // now and then a point mass
        bars.close.push_back(close);
    }
    return bars;
}

// Whole-number prices from 0 to `resolution`, both ends in every window, so
// that the boundaries are the whole numbers: point masses and closes on them.
Bars grid_walk(Random& random, int count, int period, int resolution)
{
    Bars bars;
    for (int i = 0; i < count; ++i) {
        double low = random.integer(0, resolution);
        double high = random.chance(0.3) ? low : random.integer(static_cast<int>(low), resolution);
        if (i % period == 0) low = 0.0;
        if (i % period == period / 2) high = resolution;
        bars.high.push_back(high);
        bars.low.push_back(low);
        bars.close.push_back(random.chance(0.5) ? random.integer(static_cast<int>(low), static_cast<int>(high))
                                                : low + (high - low) / 2.0);
    }
    return bars;
}

// Quarters from -2 to 2, zeros of either sign.
Bars quarter_walk(Random& random, int count)
{
    Bars bars;
    auto quarter = [&random] {
        const double value = random.integer(-8, 8) / 4.0;
        return value == 0.0 && random.chance(0.5) ? -0.0 : value;
    };
    for (int i = 0; i < count; ++i) {
        const double a = quarter();
        const double b = quarter();
        bars.high.push_back(std::max(a, b));
        bars.low.push_back(std::min(a, b));
        bars.close.push_back(random.chance(0.5) ? bars.low.back() : bars.high.back());
    }
    return bars;
}

// NaN, infinities, -0.0, closes outside their bar, a high below its low or a
// flat stretch, at one bar past the first window (or none).
void spoil_one_bar(Random& random, Bars& bars, int period)
{
    if (bars.size() <= period) return;
    const auto bar = static_cast<std::size_t>(random.integer(period, bars.size() - 1));
    const std::vector<double> specials{kNaN, kInf, -kInf, -0.0, 0.0};
    switch (random.integer(0, 7)) {
    case 0:
        bars.high[bar] = random.pick(specials);
        break;
    case 1:
        bars.low[bar] = random.pick(specials);
        break;
    case 2:
        bars.close[bar] = random.pick(specials);
        break;
    case 3:
        bars.close[bar] = bars.high[bar] + 1.0;
        break;
    case 4:
        bars.close[bar] = bars.low[bar] - 1.0;
        break;
    case 5:
        std::swap(bars.high[bar], bars.low[bar]);
        bars.high[bar] -= 0.5;
        break;
    case 6:
        for (std::size_t i = bar; i < bars.high.size() && i < bar + static_cast<std::size_t>(period); ++i) {
            bars.high[i] = bars.high[bar];
            bars.low[i] = bars.high[bar];
            bars.close[i] = bars.high[bar];
        }
        break;
    default:
        break;
    }
}

class MobilityFastCall : public test::ExportTest {
protected:
    CallResult call_with(std::optional<Kernel> kernel, MobilityForm form, Bars& bars, int period, int resolution)
    {
        const int size = bars.size();
        return call(size, [&](double* out) {
            if (kernel)
                test::as_export(mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size, period,
                                                    resolution, out, *kernel, form),
                                out, size);
            else
                kq_mo(bars.high.data(), bars.low.data(), bars.close.data(), size, period, resolution, out);
        });
    }

    // Each fast kernel in each fast form, and the export's own choice,
    // against the reference. Returns the reference's result.
    CallResult expect_same_as_reference(Bars bars, int period, int resolution, const std::string& what)
    {
        const CallResult reference = call_with(Kernel::reference, MobilityForm::by_setting, bars, period, resolution);
        struct Form {
            std::optional<Kernel> kernel;
            MobilityForm form;
        };
        std::vector<Form> forms{{std::nullopt, MobilityForm::by_setting}};
        for (Kernel kernel : fast_kernels_here()) {
            forms.push_back({kernel, MobilityForm::column_ring});
            forms.push_back({kernel, MobilityForm::candidate_rows});
        }
        for (const Form& form : forms) {
            const CallResult fast = call_with(form.kernel, form.form, bars, period, resolution);
            const std::string name = !form.kernel ? std::string("kq_mo")
                                                  : std::string(kernel_label(*form.kernel)) +
                                                        (form.form == MobilityForm::column_ring ? " ring" : " rows");
            EXPECT_TRUE(identical_doubles(fast.out, reference.out))
                << name << ", " << what << ", period " << period << ", resolution " << resolution;
            EXPECT_EQ(fast.log, reference.log)
                << name << ", " << what << ", period " << period << ", resolution " << resolution;
        }
        return reference;
    }
};

TEST_F(MobilityFastCall, MatchesTheReferenceForEveryResolutionAndPeriod)
{
    Random random(5);
    for (int resolution = 3; resolution <= 60; ++resolution) {
        for (int period : {5, random.integer(6, 31), random.integer(32, 60), 65 - resolution}) {
            const int size = period + random.integer(0, 80);
            expect_same_as_reference(cents_walk(random, size), period, resolution, "cents");
            expect_same_as_reference(grid_walk(random, size, period, resolution), period, resolution, "grid");
        }
    }
}

TEST_F(MobilityFastCall, MatchesTheReferenceOnAdversarialSeries)
{
    Random random(6);
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        const int period = random.integer(5, 40);
        const int resolution = random.integer(3, 60);
        const int size = period + random.integer(0, 60);
        Bars bars = round % 3 == 0   ? cents_walk(random, size)
                    : round % 3 == 1 ? grid_walk(random, size, period, resolution)
                                     : quarter_walk(random, size);
        spoil_one_bar(random, bars, period);
        const CallResult reference =
            expect_same_as_reference(std::move(bars), period, resolution, "round " + std::to_string(round));
        failed += reference.log.has_value();
    }
    // Both outcomes are exercised: calls that fail, after values were
    // written, and calls that succeed.
    EXPECT_GT(failed, 30);
    EXPECT_LT(failed, 270);
}

// Every bar spanning 0 to 1 with 49 bins fails on CPDF(last); a failure at a
// later bar zeroes the values already written.
TEST_F(MobilityFastCall, MatchesTheReferenceWhereTheCallFails)
{
    Bars unit{std::vector<double>(30, 1.0), std::vector<double>(30, 0.0), std::vector<double>(30, 0.5)};
    for (int resolution : {3, 10, 49}) expect_same_as_reference(unit, 5, resolution, "unit bars");

    Random random(7);
    Bars later = cents_walk(random, 120);
    for (std::size_t i = 90; i < 120; ++i) later.high[i] = later.low[i] = later.close[i] = 40.0;
    const CallResult flat = expect_same_as_reference(later, 20, 20, "flat from bar 90");
    EXPECT_EQ(flat.log, "Mobility Oscillator::Highest is equal to or lower than Lowest\n");

    Bars outside = cents_walk(random, 120);
    outside.close[100] = 1000.0;
    const CallResult above = expect_same_as_reference(outside, 20, 20, "close above at bar 100");
    EXPECT_EQ(above.log, "Mobility Oscillator::Higher Bound exceeded in get_bin_value\n");
}

std::optional<Bars> daily_bars(const std::string& path)
{
    std::ifstream file(path);
    if (!file) return std::nullopt;
    Bars bars;
    std::string line;
    std::getline(file, line);  // date,open,high,low,close,volume
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string field[6];
        for (std::string& f : field) std::getline(fields, f, ',');
        bars.high.push_back(std::stod(field[2]));
        bars.low.push_back(std::stod(field[3]));
        bars.close.push_back(std::stod(field[4]));
    }
    return bars;
}

TEST_F(MobilityFastCall, MatchesTheReferenceOnBundledDailyBars)
{
    for (const char* file : {"ttrc.csv", "msft.csv"}) {
        const std::optional<Bars> bars = daily_bars(std::string(KQ_INDS_DATA_DIR "/") + file);
        ASSERT_TRUE(bars.has_value()) << file;
        ASSERT_GT(bars->size(), 200);
        for (const auto& [period, resolution] :
             std::vector<std::pair<int, int>>{{10, 10}, {14, 20}, {20, 20}, {33, 49}, {50, 50}, {60, 3}})
            expect_same_as_reference(*bars, period, resolution, file);
    }
}

// ---------------------------------------------------------------------------
// The ring of columns: bars whose Highest and Lowest keep their bits compute
// only the entering bar's column, so every case below keeps the extremes
// still for long stretches and then moves them.

// Narrow bars in cents inside a band that one tall bar holds open for a
// whole window at a time; now and then a run of identical bars.
Bars plateau_walk(Random& random, int count, int period)
{
    Bars bars;
    double close = 100.0;
    for (int i = 0; i < count; ++i) {
        const bool tall = i % (2 * period) == 0;
        const bool repeat = i > 0 && random.chance(0.2);
        if (!tall) close = std::clamp(std::round((close + random.uniform(-0.2, 0.2)) * 100.0) / 100.0, 98.0, 102.0);
        double high = tall ? 104.0 : close + random.integer(0, 10) / 100.0;
        double low = tall ? 96.0 : close - random.integer(0, 10) / 100.0;
        if (repeat && !tall) {
            high = bars.high.back();
            low = bars.low.back();
            close = bars.close.back();
        }
        bars.high.push_back(high);
        bars.low.push_back(low);
        bars.close.push_back(close);
    }
    return bars;
}

TEST_F(MobilityFastCall, MatchesTheReferenceWhileTheExtremesStayPut)
{
    Random random(8);
    for (int resolution = 3; resolution <= 60; resolution += 3) {
        for (int period : {5, 6, 7, 13, 20, 33, 60}) {
            expect_same_as_reference(plateau_walk(random, 6 * period + 17, period), period, resolution, "plateau");
        }
    }
}

// A new highest high, then a new lowest low, at every slot of the ring: each
// enters the window at a different position of the columns, stays `period`
// bars and leaves.
TEST_F(MobilityFastCall, MatchesTheReferenceAsAnExtremeEntersAndLeavesAnywhere)
{
    for (const auto& [period, resolution] : std::vector<std::pair<int, int>>{{5, 3}, {8, 4}, {17, 20}, {31, 60}}) {
        Bars bars;
        const int spacing = period + 1;
        const int size = spacing * (2 * period + 2);
        for (int i = 0; i < size; ++i) {
            const bool spike = i % spacing == 0;
            const bool up = (i / spacing) % 2 == 0;
            const double close = 100.0 + (i % 7) / 4.0;
            bars.high.push_back(spike && up ? 110.0 + i / spacing : close + 1.0);
            bars.low.push_back(spike && !up ? 90.0 - i / spacing : close - 1.0);
            bars.close.push_back(close);
        }
        expect_same_as_reference(bars, period, resolution, "spikes");
    }
}

// Lowest is a zero of either sign, and the window's order decides which.
TEST_F(MobilityFastCall, MatchesTheReferenceWithSignedZerosInLowest)
{
    Random random(9);
    for (int resolution : {3, 4, 10, 49}) {
        Bars bars;
        for (int i = 0; i < 300; ++i) {
            const double low = random.chance(0.3) ? (random.chance(0.5) ? -0.0 : 0.0) : random.integer(1, 8) / 4.0;
            bars.high.push_back(random.chance(0.1) ? 4.0 : low + random.integer(0, 4) / 4.0);
            bars.low.push_back(low);
            bars.close.push_back(low);
        }
        bars.high[0] = 4.0;  // no window is flat
        for (int period : {5, 9, 30}) expect_same_as_reference(bars, period, resolution, "signed zeros");
    }
}

// Every way a bar can spoil the call, arriving while the window's extremes
// are those of the bar before, so that the older columns are kept: the new
// bar's own check must still fire, at that bar, with the reference's message.
TEST_F(MobilityFastCall, MatchesTheReferenceWhereABarSpoilsTheCallAmidKeptColumns)
{
    struct Spoil {
        const char* what;
        double high;  // in place of the bar's value, or unchanged if NaN is not asked for
        double low;
        double close;
        const char* message;  // what the reference reports, or nullptr for a value
    };
    constexpr double keep = 1234.5;  // leave the field as it is
    const Spoil spoils[] = {
        {"high below low", 99.0, 99.5, 99.2, "High is less than low"},
        {"NaN high", kNaN, keep, keep, "High is less than low"},
        {"NaN low", keep, kNaN, keep, "Highest is equal to or lower than Lowest"},
        {"NaN close", keep, keep, kNaN, "Lower Bound exceeded in get_bin_value"},
        {"close above", keep, keep, 104.5, "Higher Bound exceeded in get_bin_value"},
        {"close below", keep, keep, 95.0, "Lower Bound exceeded in get_bin_value"},
        {"infinite high", kInf, keep, keep, nullptr},
        {"infinite low", keep, -kInf, keep, nullptr},
        {"point mass on Lowest", 96.0, 96.0, 96.0, nullptr},
        {"point mass on Highest", 104.0, 104.0, 104.0, nullptr},
    };
    Random random(10);
    const int period = 12;
    for (const Spoil& spoil : spoils) {
        for (int resolution : {3, 8, 20}) {
            Bars bars = plateau_walk(random, 80, period);
            const auto bar = static_cast<std::size_t>(2 * period + 5);  // the tall bar of 2 x period still holds
            if (!(spoil.high == keep)) bars.high[bar] = spoil.high;
            if (!(spoil.low == keep)) bars.low[bar] = spoil.low;
            if (!(spoil.close == keep)) bars.close[bar] = spoil.close;
            // A second fault two bars on, with a message of its own: a check
            // that fired late would report that one.
            if (spoil.message) bars.close[bar + 2] = 1000.0;
            const CallResult reference = expect_same_as_reference(bars, period, resolution, spoil.what);
            if (spoil.message) {
                EXPECT_EQ(reference.log, std::string("Mobility Oscillator::") + spoil.message + "\n") << spoil.what;
            }
        }
    }
}

// Bars a few units in the last place wide far from zero: the boundaries
// repeat (bins of zero width) and lie unevenly, so that a bin guessed from
// the bin width is often wrong, and closes fall on boundaries, between
// them, and on repeated ones.
TEST_F(MobilityFastCall, MatchesTheReferenceWhereBinsAreCoarselyRounded)
{
    Random random(13);
    const double base = 1e6;
    const double ulp = std::nextafter(base, 2 * base) - base;
    for (int round = 0; round < 40; ++round) {
        Bars bars;
        for (int i = 0; i < 80; ++i) {
            const double low = base + ulp * random.integer(0, 6);
            const double high = low + ulp * random.integer(0, 3);
            bars.low.push_back(low);
            bars.high.push_back(high);
            bars.close.push_back(low + ulp * random.integer(0, static_cast<int>((high - low) / ulp)));
        }
        expect_same_as_reference(bars, random.integer(5, 12), random.integer(3, 60), "coarse bins");
    }
}

// With 49 bins between 0 and 1 the top boundary rounds below 1.0, so a bar
// reaching 1.0 leaves CPDF(last) a hair short of 1.0 or, summed in another
// order, exactly 1.0: whether the call fails depends on where the bars sit.
TEST_F(MobilityFastCall, MatchesTheReferenceOnTopBoundariesRoundedBelowHighest)
{
    Random random(11);
    int failed = 0;
    for (int round = 0; round < 60; ++round) {
        Bars bars;
        for (int i = 0; i < 40; ++i) {
            const double low = random.chance(0.3) ? 0.0 : random.integer(0, 3) / 8.0;
            const double high = random.chance(0.3) ? 1.0 : random.integer(4, 8) / 8.0;
            bars.high.push_back(high);
            bars.low.push_back(low);
            bars.close.push_back(low);
        }
        bars.low[0] = 0.0;
        bars.high[1] = 1.0;
        const CallResult reference = expect_same_as_reference(bars, random.integer(5, 9), 49, "unit range");
        failed += reference.log.has_value();
    }
    // Both outcomes occur.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 60);
}

// ---------------------------------------------------------------------------
// The candidate rows: an estimate of every bin picks the rows to fold, and
// bars it cannot vouch for go to the column ring, within one call.

// Stretches that the estimate serves, then identical wide bars (every bin
// equally probable: more candidates than it folds), then bars that spoil
// nothing but leave a subnormal bin width, while one tall bar holds the
// extremes so that the ring would reuse its columns across the switch.
TEST_F(MobilityFastCall, MatchesTheReferenceAsBarsSwitchBetweenForms)
{
    Random random(14);
    for (const auto& [period, resolution] : std::vector<std::pair<int, int>>{{20, 20}, {12, 60}, {30, 40}, {5, 3}}) {
        Bars bars = cents_walk(random, 8 * period);
        for (int i = 2 * period; i < 4 * period; ++i) {
            const auto at = static_cast<std::size_t>(i);
            bars.high[at] = 60.0;
            bars.low[at] = 40.0;
            bars.close[at] = 40.0 + (i % 5) * 5.0;
        }
        for (int i = 5 * period; i < 6 * period; ++i) {
            const auto at = static_cast<std::size_t>(i);
            bars.high[at] = 0x1p-1060 * (i % 3 + 1);
            bars.low[at] = 0.0;
            bars.close[at] = 0.0;
        }
        expect_same_as_reference(bars, period, resolution, "switching");
    }
}

// The candidate rows read the series and leave the windows be; a bar they
// decline has the windows brought up to it. Bars of a range below 2^-900
// make them decline every bar whose window holds one: stretches of declined
// bars from the first bar on, then with one, two and many served bars
// between them, each needing the windows pushed or filled afresh.
TEST_F(MobilityFastCall, MatchesTheReferenceAsDeclinedBarsComeAndGo)
{
    Random random(16);
    for (const auto& [period, resolution] : std::vector<std::pair<int, int>>{{20, 20}, {7, 30}, {30, 40}}) {
        // Cents scaled down, exactly, so that a bar's range can be below
        // 2^-900 while the others' are not.
        Bars bars = cents_walk(random, 12 * period);
        for (std::vector<double>* series : {&bars.high, &bars.low, &bars.close})
            for (double& price : *series) price *= 0x1p-890;
        // The first window, then stretches ending one, two and a window's
        // worth of bars before the next begins.
        for (const int start : {0, 2 * period, 3 * period + 1, 4 * period + 3, 6 * period + 2}) {
            const auto at = static_cast<std::size_t>(start);
            bars.low[at] = bars.high[at] - 0x1p-905;
            bars.close[at] = bars.low[at];
        }
        const CallResult reference = expect_same_as_reference(bars, period, resolution, "declined stretches");
        EXPECT_EQ(reference.log, std::nullopt) << period << ", " << resolution;
    }
}

// Point masses at zero, one of them with high -0.0 and low +0.0 (its range
// is -0.0), and one below them: the estimate must place every point mass
// whole, whatever the sign of its zero range.
TEST_F(MobilityFastCall, MatchesTheReferenceOnPointMassesOfSignedZeros)
{
    const double low = -0x1.a36e2eb1c432dp-14;
    Bars bars{{-0.0, 0.0, 0.0, 0.0, low}, {0.0, 0.0, 0.0, 0.0, low}, {0.0, 0.0, 0.0, 0.0, low}};
    const CallResult reference = expect_same_as_reference(bars, 5, 3, "signed zero ranges");
    EXPECT_TRUE(identical_doubles({reference.out[4]}, {-75.0}));
}

// Bins whose probabilities differ by a few units in the last place (prices
// on a grid, each moved by a few ulps), and prices whose magnitude is near
// the ends of the doubles: the estimate's bound must keep every bin that
// can be the peak.
TEST_F(MobilityFastCall, MatchesTheReferenceOnNearTiesAndExtremeMagnitudes)
{
    Random random(15);
    struct Family {
        const char* what;
        double base;
        double tick;
        int jitter_ulps;
    };
    const Family families[] = {
        {"near ties", 100.0, 0.25, 3}, {"near ties, cents", 50.0, 0.01, 1}, {"1e-300", 1e-300, 1e-302, 0},
        {"1e300", 1e300, 1e298, 2},    {"one-ulp ranges", 1e6, 0.0, 0},     {"negative", -50.0, 0.5, 1},
    };
    for (const Family& family : families) {
        const double ulp = std::nextafter(std::fabs(family.base), kInf) - std::fabs(family.base);
        const double tick = family.tick == 0.0 ? ulp : family.tick;
        for (const auto& [period, resolution] :
             std::vector<std::pair<int, int>>{{8, 4}, {20, 20}, {14, 33}, {40, 50}}) {
            Bars bars;
            for (int i = 0; i < 6 * period; ++i) {
                auto price = [&](int steps) {
                    return family.base + tick * steps + ulp * random.integer(-family.jitter_ulps, family.jitter_ulps);
                };
                const int low_steps = random.integer(0, 8);
                const double low = price(low_steps);
                const double high = random.chance(0.2) ? low : std::max(low, price(low_steps + random.integer(1, 8)));
                bars.low.push_back(low);
                bars.high.push_back(high);
                bars.close.push_back(random.chance(0.5) ? low : high);
            }
            expect_same_as_reference(bars, period, resolution, family.what);
        }
    }
}

}  // namespace
}  // namespace kq
