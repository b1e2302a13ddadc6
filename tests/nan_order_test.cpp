// Where two NaNs meet in an addition, the NaN that goes on is the one the
// documented order of operands puts first, by this processor's rule (see
// core/in_order.h), in every kernel: a compiler that swaps the operands of
// a + b gives the other. Each fixture makes the two NaNs meet in one sum,
// of a window or of a bar's high and low, after ordinary bars enough for
// every vector width; the pairs mix signs, payloads and signalling NaNs.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/in_order.h"
#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "indicators/redundant_haar/redundant_haar.h"
#include "kernels_here.h"
#include "simd/kernel.h"

namespace kq::test {
namespace {

constexpr std::uint64_t kSign = 0x8000'0000'0000'0000ull;
constexpr std::uint64_t kQuietBit = 0x0008'0000'0000'0000ull;

bool signalling(std::uint64_t nan) { return (nan & kQuietBit) == 0; }

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr bool signalling_first = true;  // the first signalling NaN, else the first quiet one
#else
constexpr bool signalling_first = false;  // x86: the first operand, whatever its kind
#endif

// The NaN that a + b or a x b gives for NaNs a and b, quieted.
std::uint64_t kept(std::uint64_t a, std::uint64_t b)
{
    if (signalling_first && !signalling(a) && signalling(b)) return b | kQuietBit;
    return a | kQuietBit;
}

std::uint64_t magnitude(std::uint64_t bits) { return bits & ~kSign; }

struct NanPair {
    std::uint64_t first;  // the earlier operand in the documented order
    std::uint64_t second;
};

constexpr NanPair pairs[] = {
    {0xFFF8'0000'0000'0000ull, 0x7FF8'0000'0000'0001ull},  // -NaN, NaN with a payload
    {0x7FF8'0000'0000'0001ull, 0xFFF8'0000'0000'0000ull},  // and the other way round
    {0x7FFC'0000'0000'00A5ull, 0xFFFC'0000'DEAD'0000ull},  // two payloads, both signs
    {0x7FF8'0000'0000'0000ull, 0xFFF4'0000'0000'BEEFull},  // quiet, then -signalling
    {0xFFF4'0000'0000'BEEFull, 0x7FF8'0000'0000'0000ull},  // -signalling, then quiet
    {0x7FF0'0000'0000'0001ull, 0xFFF4'0000'0000'BEEFull},  // two signalling NaNs
};

// A window long enough for every kernel to fold it with its widest lanes
// (AVX-512 takes AVX2 for shorter ones).
constexpr int kLongWindow = 40;
// Bars before the fixture: at least a register's width of slots in every
// kernel, and a long window's bars.
constexpr int kLead = kLongWindow + 9;

std::vector<double> lead_then(std::vector<double> fixture)
{
    std::vector<double> series;
    for (int i = 0; i < kLead; ++i) series.push_back(100.0 + i);
    series.insert(series.end(), fixture.begin(), fixture.end());
    return series;
}

double nan_of(std::uint64_t bits) { return std::bit_cast<double>(bits); }

struct Fixture {
    const char* what;
    bool has_kernels;
    int period;  // the shortest that shows it; those with kernels run kLongWindow too
    // Runs the fixture for `pair` with `kernel` and `period` and returns the
    // one slot where the two NaNs met, and the bits the documented order
    // gives there.
    std::function<std::uint64_t(const NanPair& pair, Kernel kernel, int period, std::uint64_t& expected)> run;
};

std::uint64_t slot_bits(const std::vector<double>& out, std::size_t slot)
{
    return std::bit_cast<std::uint64_t>(out[slot]);
}

const Fixture fixtures[] = {
    // Down parts |move| of the moves of first and second summed oldest first.
    {"kq_cmo: the window sum, oldest move first", true, 2,
     [](const NanPair& p, Kernel kernel, int period, std::uint64_t& expected) {
         const std::vector<double> series = lead_then({nan_of(p.first), 1.0, nan_of(p.second), 2.0});
         std::vector<double> out(series.size());
         EXPECT_TRUE(cmo(series.data(), static_cast<int>(series.size()), period, out.data(), kernel).ok());
         expected = magnitude(p.first | kQuietBit);
         return slot_bits(out, kLead + 2);
     }},
    {"kq_demark: the lows' window sum, oldest move first", true, 2,
     [](const NanPair& p, Kernel kernel, int period, std::uint64_t& expected) {
         const std::vector<double> low = lead_then({nan_of(p.first), 1.0, nan_of(p.second), 2.0});
         const std::vector<double> high(low.size(), 200.0);
         std::vector<double> out(low.size());
         EXPECT_TRUE(demark(high.data(), low.data(), static_cast<int>(low.size()), period, out.data(), kernel).ok());
         expected = magnitude(p.first | kQuietBit);
         return slot_bits(out, kLead + 2);
     }},
    // The ranges high - low are the NaNs themselves; D = (S / P) x Q.
    {"kq_rwihi: the range sum, oldest bar first", true, 4,
     [](const NanPair& p, Kernel kernel, int period, std::uint64_t& expected) {
         const std::vector<double> high = lead_then({nan_of(p.first), 5.0, nan_of(p.second), 5.0});
         const std::vector<double> low(high.size(), 0.0);
         std::vector<double> out(high.size());
         EXPECT_TRUE(rwihi(high.data(), low.data(), static_cast<int>(high.size()), period, out.data(), kernel).ok());
         expected = p.first | kQuietBit;
         return slot_bits(out, kLead + 3);
     }},
    {"kq_rwilo: the range sum, oldest bar first", true, 4,
     [](const NanPair& p, Kernel kernel, int period, std::uint64_t& expected) {
         const std::vector<double> high = lead_then({nan_of(p.first), 5.0, nan_of(p.second), 5.0});
         const std::vector<double> low(high.size(), 0.0);
         std::vector<double> out(high.size());
         EXPECT_TRUE(rwilo(high.data(), low.data(), static_cast<int>(high.size()), period, out.data(), kernel).ok());
         expected = p.first | kQuietBit;
         return slot_bits(out, kLead + 3);
     }},
    // mid = (high + low) x 0.5 of the bar before the window, high first;
    // the slot is 1 x (mid[t] - mid[t - period]).
    {"kq_reactivity: the midpoint, high + low", true, 1,
     [](const NanPair& p, Kernel kernel, int period, std::uint64_t& expected) {
         std::vector<double> high_tail{nan_of(p.first)};
         std::vector<double> low_tail{nan_of(p.second)};
         high_tail.resize(static_cast<std::size_t>(period) + 1, 2.0);
         low_tail.resize(static_cast<std::size_t>(period) + 1, 1.0);
         const std::vector<double> high = lead_then(high_tail);
         const std::vector<double> low = lead_then(low_tail);
         const std::vector<double> third(high.size(), 1.0);
         std::vector<double> out(high.size());
         EXPECT_TRUE(reactivity(high.data(), low.data(), third.data(), static_cast<int>(high.size()), period,
                                out.data(), kernel)
                         .ok());
         expected = kept(p.first, p.second);
         return slot_bits(out, static_cast<std::size_t>(kLead + period));
     }},
    // The smooth (I(t) + I(p)) x 0.5, the bar's own value first.
    {"kq_redunhaar: the smooth, the bar before its partner", false, 1,
     [](const NanPair& p, Kernel, int, std::uint64_t& expected) {
         const std::vector<double> series = lead_then({nan_of(p.second), nan_of(p.first), 1.0, 2.0});
         std::vector<double> out(series.size());
         EXPECT_TRUE(redunhaar(series.data(), static_cast<int>(series.size()), 1, 1, out.data()).ok());
         expected = kept(p.first, p.second);
         return slot_bits(out, kLead + 1);
     }},
};

std::string hex(std::uint64_t bits)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
    return text;
}

TEST(NanOrder, TheFirstOperandsNanGoesOnInEveryKernel)
{
    std::vector<Kernel> kernels{Kernel::reference};
    for (const Kernel kernel : fast_kernels_here()) kernels.push_back(kernel);
    for (const Fixture& fixture : fixtures) {
        std::vector<int> periods{fixture.period};
        if (fixture.has_kernels) periods.push_back(kLongWindow);
        for (const int period : periods) {
            for (const NanPair& pair : pairs) {
                for (const Kernel kernel : fixture.has_kernels ? kernels : std::vector<Kernel>{Kernel::reference}) {
                    std::uint64_t expected = 0;
                    const std::uint64_t got = fixture.run(pair, kernel, period, expected);
                    EXPECT_EQ(hex(got), hex(expected))
                        << fixture.what << ", period " << period << ", first " << hex(pair.first) << ", second "
                        << hex(pair.second) << ", kernel " << kernel_label(kernel);
                }
            }
        }
    }
}

// The rule above is this processor's: an addition as written keeps the NaN
// it says, and 0/0 creates the processor's own NaN.
TEST(NanOrder, TheRuleIsThisProcessors)
{
    for (const NanPair& pair : pairs) {
        for (const auto& [a, b] : {pair, NanPair{pair.second, pair.first}}) {
            EXPECT_EQ(hex(std::bit_cast<std::uint64_t>(in_order_add(nan_of(a), nan_of(b)))), hex(kept(a, b)))
                << hex(a) << " + " << hex(b);
            EXPECT_EQ(hex(std::bit_cast<std::uint64_t>(in_order_mul(nan_of(a), nan_of(b)))), hex(kept(a, b)))
                << hex(a) << " x " << hex(b);
        }
    }
    volatile double zero = 0.0;
    const double created = zero / zero;
#if defined(__aarch64__) || defined(_M_ARM64)
    EXPECT_EQ(hex(std::bit_cast<std::uint64_t>(created)), hex(0x7FF8'0000'0000'0000ull)) << "0/0";
#else
    EXPECT_EQ(hex(std::bit_cast<std::uint64_t>(created)), hex(0xFFF8'0000'0000'0000ull)) << "0/0";
#endif
}

}  // namespace
}  // namespace kq::test
