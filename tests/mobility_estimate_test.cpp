// The candidate rows' estimate of every bin, each fast kernel's form: within
// half its margin of the distribution the plain form computes at every bin
// (the bound the choice of candidate bins rests on), the same numbers
// whether built anew or carried from bar to bar, and the bins it picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/double_array.h"
#include "export_call.h"
#include "indicators/mobility/bin_estimate.h"
#include "indicators/mobility/mobility.h"
#include "kernels_here.h"
#include "one_distribution.h"

namespace kq {
namespace {

using mobility_rows::BinGrid;
using mobility_rows::estimate_slots;
using mobility_rows::whole_share;
using test::fast_kernels_here;
using test::identical_doubles;
using test::kernel_label;

// A window, newest bar first, and its bins.
struct Window {
    const char* what;
    int resolution;
    std::vector<double> highs;
    std::vector<double> lows;
};

// The window's boundaries as the call computes them, its grid and margin.
struct Placed {
    std::vector<double> boundaries;
    BinGrid grid;
    double margin;
    bool fits;
};

Placed placed(const Window& window)
{
    const double highest = *std::max_element(window.highs.begin(), window.highs.end());
    const double lowest = *std::min_element(window.lows.begin(), window.lows.end());
    const double step = (highest - lowest) / static_cast<double>(window.resolution);
    Placed result{{}, {}, 0.0, false};
    for (int j = 1; j <= window.resolution + 1; ++j)
        result.boundaries.push_back(static_cast<double>(j - 1) * step + lowest);
    result.fits = mobility_rows::fits(highest, lowest, step, static_cast<int>(window.highs.size()), result.margin);
    result.grid = BinGrid{window.resolution, lowest, step, 1.0 / step};
    return result;
}

// PDF(1 ... resolution) as the plain form computes it.
std::vector<double> plain_pdf(const Window& window, const std::vector<double>& boundary_values)
{
    const test::Distribution plain = test::distribution(Kernel::reference, boundary_values, window.highs, window.lows);
    EXPECT_TRUE(plain.computed);
    std::vector<double> pdf;
    for (std::size_t j = 1; j < plain.cpdf.size(); ++j) pdf.push_back(plain.cpdf[j] - plain.cpdf[j - 1]);
    return pdf;
}

std::vector<double> estimate_of(Kernel kernel, const Window& window, const BinGrid& grid)
{
    std::vector<double> estimate(static_cast<std::size_t>(estimate_slots(window.resolution)), -1.0);
    mobility_rows::estimate_forms_for(kernel).window(grid, window.highs.data(), window.lows.data(),
                                                     static_cast<int>(window.highs.size()), estimate.data());
    return estimate;
}

// Wide bars at both ends hold Lowest and Highest; between them bars of the
// shapes each case names.
std::vector<Window> windows()
{
    const double tiny = 0x1p-900;
    const double base = 1e6;
    const double ulp = std::nextafter(base, 2 * base) - base;
    return {
        // Bins of width 1 on 0 ... 8.
        {"inside one bin", 8, {8.0, 3.0, 5.9, 1.5, 7.75, 2.0}, {0.0, 2.25, 5.1, 1.0, 7.0, 0.0}},
        {"across one boundary", 8, {8.0, 3.5, 6.1, 1.25, 8.0}, {0.0, 2.5, 5.9, 0.5, 7.5}},
        {"across several", 8, {8.0, 6.5, 7.0, 3.0, 8.0}, {0.0, 0.25, 2.0, 1.0, 4.0}},
        // Points on Lowest (bin 1), on inner boundaries (the bin below), on
        // B(last) (the last bin) and between boundaries.
        {"point masses", 4, {4.0, 0.0, 1.0, 2.0, 4.0, 2.5, 3.0}, {0.0, 0.0, 1.0, 2.0, 4.0, 2.5, 0.0}},
        // 49 bins on 0 ... 1: B(50) rounds below 1.0, and the mass above it
        // falls in no bin.
        {"top boundary below Highest", 49, {1.0, 1.0, 0.5, 1.0, 0.99, 0.999999}, {0.0, 0.98, 0.0, 1.0, 0.5, 0.9}},
        // Ranges of 2^-900 astride a boundary and inside a bin.
        {"ranges of 2^-900",
         8,
         {0x1p-880, 0x1p-883 + tiny, 0x1p-882 + 4 * tiny, 0x1p-880},
         {0.0, 0x1p-883 - tiny, 0x1p-882 + 3 * tiny, 0x1p-881}},
        // A bin width of 17 units in the last place of prices near 1e6, a
        // little over the narrowest the estimate takes there.
        {"bins nearly too narrow for the prices",
         10,
         {base + 170 * ulp, base + 40 * ulp, base + 95 * ulp, base + 16 * ulp, base + 170 * ulp, base + 51 * ulp},
         {base, base + 3 * ulp, base + 33 * ulp, base + 16 * ulp, base + 60 * ulp, base + 17 * ulp}},
        {"negative prices", 5, {-1.0, -2.5, -1.0, -3.0, -4.0}, {-5.0, -3.5, -1.0, -4.5, -4.0}},
    };
}

// Bin counts about a register of two, four and eight lanes, each window's
// bars in the first bin, the last bin, the slot above it (where B(last)
// lies below Highest: every count but 8 and 16 here), across a register's
// last and next bins, and across all of them.
std::vector<Window> register_edge_windows()
{
    struct Grid {
        int resolution;
        double lowest;
        double highest;
    };
    std::vector<Window> result;
    for (const Grid grid : {Grid{7, 0.1, 0.33}, Grid{8, 0.0, 1.0}, Grid{9, 0.1, 0.31}, Grid{15, 0.1, 2.0},
                            Grid{16, 0.0, 1.0}, Grid{17, 0.1, 1.53}}) {
        const double l = grid.lowest;
        const double h = grid.highest;
        const double width = (h - l) / grid.resolution;
        const double bins = grid.resolution;
        const double edge = grid.resolution > 8 ? 8.0 : 4.0;  // a register's last bin
        auto at = [&](double bin) { return l + bin * width; };
        result.push_back({"bars at the registers' edges",
                          grid.resolution,
                          {h, at(0.6), at(bins - 0.2), l, h, at(edge + 0.5), h, at(bins - 1.5)},
                          {l, at(0.1), at(bins - 0.7), l, h, at(edge - 0.5), at(bins / 2 + 0.3), at(0.5)}});
    }
    return result;
}

std::vector<Window> all_windows()
{
    std::vector<Window> result = windows();
    for (const Window& window : register_edge_windows()) result.push_back(window);
    return result;
}

TEST(MobilityBinEstimate, StaysWithinHalfTheMarginOfThePlainDistribution)
{
    for (Kernel kernel : fast_kernels_here()) {
        for (const Window& window : all_windows()) {
            const Placed place = placed(window);
            ASSERT_TRUE(place.fits) << window.what;
            const std::vector<double> pdf = plain_pdf(window, place.boundaries);
            const std::vector<double> estimate = estimate_of(kernel, window, place.grid);
            const double bars = static_cast<double>(window.highs.size());
            for (int bin = 1; bin <= window.resolution; ++bin) {
                const double scaled = pdf[static_cast<std::size_t>(bin - 1)] * bars * whole_share;
                EXPECT_LE(std::fabs(estimate[static_cast<std::size_t>(bin)] - scaled), place.margin / 2)
                    << kernel_label(kernel) << ", " << window.what << ", " << window.resolution << " bins, bin " << bin;
            }
        }
    }
}

// Bins a few units in the last place wide beside the prices' magnitude do
// not suit the estimate: the call's own form serves those bars.
TEST(MobilityBinEstimate, TakesNoBinsTooNarrowForThePrices)
{
    const double base = 1e6;
    const double ulp = std::nextafter(base, 2 * base) - base;
    double margin = 0.0;
    EXPECT_FALSE(mobility_rows::fits(base + 40 * ulp, base, 4 * ulp, 20, margin));
    EXPECT_TRUE(mobility_rows::fits(base + 400 * ulp, base, 40 * ulp, 20, margin));
    EXPECT_FALSE(mobility_rows::fits(1.0, 0.0, 0x1p-1030, 20, margin));  // subnormal
}

// Each bar of the window but the two holding the extremes replaced by each
// other bar (so Highest and Lowest stay): carried, the estimate is the one
// built anew, bit for bit.
TEST(MobilityBinEstimate, CarriedIsBuiltAnew)
{
    for (Kernel kernel : fast_kernels_here()) {
        const auto replace = mobility_rows::estimate_forms_for(kernel).replace;
        for (const Window& window : all_windows()) {
            const Placed place = placed(window);
            const std::size_t bars = window.highs.size();
            const std::size_t highest_at = static_cast<std::size_t>(
                std::max_element(window.highs.begin(), window.highs.end()) - window.highs.begin());
            const std::size_t lowest_at = static_cast<std::size_t>(
                std::min_element(window.lows.begin(), window.lows.end()) - window.lows.begin());
            for (std::size_t leaving = 0; leaving < bars; ++leaving) {
                if (leaving == highest_at || leaving == lowest_at) continue;
                for (std::size_t entering = 0; entering < bars; ++entering) {
                    Window next = window;
                    next.highs[leaving] = window.highs[entering];
                    next.lows[leaving] = window.lows[entering];
                    std::vector<double> carried = estimate_of(kernel, window, place.grid);
                    replace(place.grid, next.highs[leaving], next.lows[leaving], window.highs[leaving],
                            window.lows[leaving], carried.data());
                    const std::vector<double> anew = estimate_of(kernel, next, place.grid);
                    EXPECT_TRUE(identical_doubles(
                        std::vector<double>(carried.begin() + 1, carried.begin() + 2 + window.resolution),
                        std::vector<double>(anew.begin() + 1, anew.begin() + 2 + window.resolution)))
                        << kernel_label(kernel) << ", " << window.what << ", " << window.resolution << " bins, bar "
                        << leaving << " by " << entering;
                }
            }
        }
    }
}

// A window's bars leaving one by one while its bars rotated by each shift
// enter, the terms of a few bars worked out at once: lane by lane the same
// numbers as one bar replaced at a time, and at the end the estimate of the
// window they leave, built anew on the same grid.
TEST(MobilityBinEstimate, TermsWorkedOutAheadCarryAsOneBarAtATime)
{
    for (Kernel kernel : fast_kernels_here()) {
        const mobility_rows::EstimateForms forms = mobility_rows::estimate_forms_for(kernel);
        if (forms.ahead == 0) continue;
        for (const Window& window : all_windows()) {
            const Placed place = placed(window);
            const int bars = static_cast<int>(window.highs.size());
            ASSERT_GE(bars, forms.ahead) << window.what;
            for (int shift = 1; shift < bars; ++shift) {
                std::vector<double> highs = window.highs;
                std::vector<double> lows = window.lows;
                for (int k = 0; k < bars; ++k) {
                    highs.push_back(window.highs[static_cast<std::size_t>((k + shift) % bars)]);
                    lows.push_back(window.lows[static_cast<std::size_t>((k + shift) % bars)]);
                }
                std::vector<double> ahead = estimate_of(kernel, window, place.grid);
                std::vector<double> one_at_a_time = ahead;
                mobility_rows::TermsAhead terms;
                for (int lane = 0; lane < forms.ahead; ++lane) {
                    const auto entering = static_cast<std::size_t>(bars + lane);
                    const auto leaving = static_cast<std::size_t>(lane);
                    forms.replace_ahead(place.grid, highs.data(), lows.data(), bars, bars, lane, terms, ahead.data());
                    forms.replace(place.grid, highs[entering], lows[entering], highs[leaving], lows[leaving],
                                  one_at_a_time.data());
                    EXPECT_TRUE(identical_doubles(ahead, one_at_a_time))
                        << kernel_label(kernel) << ", " << window.what << ", shift " << shift << ", lane " << lane;
                }
                const Window after{window.what, window.resolution,
                                   std::vector<double>(highs.begin() + forms.ahead, highs.begin() + bars + forms.ahead),
                                   std::vector<double>(lows.begin() + forms.ahead, lows.begin() + bars + forms.ahead)};
                const std::vector<double> anew = estimate_of(kernel, after, place.grid);
                EXPECT_TRUE(
                    identical_doubles(std::vector<double>(ahead.begin() + 1, ahead.begin() + 2 + window.resolution),
                                      std::vector<double>(anew.begin() + 1, anew.begin() + 2 + window.resolution)))
                    << kernel_label(kernel) << ", " << window.what << ", shift " << shift;
            }
        }
    }
}

// The bins within the margin of the largest, in index order, or -1 past
// `most`: bin counts about a register and a 64-bin word apart, the largest
// in the first and last bin, and ties.
TEST(MobilityBinEstimate, PicksTheBinsWithinTheMarginInOrder)
{
    constexpr int most = 12;
    std::mt19937_64 engine(16);
    for (Kernel kernel : fast_kernels_here()) {
        const auto pick = mobility_rows::estimate_forms_for(kernel).pick;
        for (int bins : {3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 100, 128, 129, 200}) {
            for (int round = 0; round < 40; ++round) {
                std::vector<double> estimate(static_cast<std::size_t>(estimate_slots(bins)), 0.0);
                const std::uint64_t levels = round % 4 == 0 ? 2 : 40;  // few levels: many ties
                for (int bin = 1; bin <= bins + 1; ++bin)
                    estimate[static_cast<std::size_t>(bin)] = static_cast<double>(engine() % levels) * 1000.0;
                if (round % 5 == 1) estimate[1] = 1e6;
                if (round % 5 == 2) estimate[static_cast<std::size_t>(bins)] = 1e6;
                estimate[static_cast<std::size_t>(bins) + 1] = 2e6;  // no bin: never the largest
                const double margin = static_cast<double>(engine() % 3) * 1000.0;
                const double largest = *std::max_element(estimate.begin() + 1, estimate.begin() + 1 + bins);
                std::vector<int> expected;
                for (int bin = 1; bin <= bins; ++bin)
                    if (estimate[static_cast<std::size_t>(bin)] >= largest - margin) expected.push_back(bin);
                int candidates[most];
                const int count = pick(estimate.data(), bins, margin, most, candidates);
                if (static_cast<int>(expected.size()) > most) {
                    EXPECT_EQ(count, -1) << kernel_label(kernel) << ", " << bins << " bins, round " << round;
                }
                else {
                    ASSERT_EQ(count, static_cast<int>(expected.size()))
                        << kernel_label(kernel) << ", " << bins << " bins, round " << round;
                    EXPECT_EQ(std::vector<int>(candidates, candidates + count), expected)
                        << kernel_label(kernel) << ", " << bins << " bins, round " << round;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kq
