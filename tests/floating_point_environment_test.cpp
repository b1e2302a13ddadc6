// A host may call with any floating-point environment: exceptions unmasked,
// another rounding mode, flush-to-zero. Every export must give the bits it
// gives in the default environment, never trap, and hand the host's
// environment back as it was, exception flags included.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <string>
#include <vector>

#include "export_call.h"
#include "kq_inds.h"
#include "nan_heavy_bars.h"
#include "wandering_bars.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KQ_INDS_TEST_MXCSR 1
#elif defined(__aarch64__)
#define KQ_INDS_TEST_FPCR 1
#endif

namespace kq::test {
namespace {

// What a host can see of its environment.
struct Environment {
    int rounding;
    int flags;
    int traps;
    unsigned long control;  // the whole of MXCSR or FPCR, flush-to-zero and flags included
    bool operator==(const Environment&) const = default;
};

Environment current()
{
    Environment now{std::fegetround(), std::fetestexcept(FE_ALL_EXCEPT), fegetexcept(), 0};
#if defined(KQ_INDS_TEST_MXCSR)
    now.control = _mm_getcsr();
#elif defined(KQ_INDS_TEST_FPCR)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(now.control));
#endif
    return now;
}

struct Setting {
    const char* what;
    int rounding;
    int traps;           // unmasked exceptions
    bool flush_to_zero;  // with denormals-are-zero on x86
};

// Flags the host had before the call, which must survive it. Inexact is
// never unmasked below, so raising it cannot trap.
constexpr int kHostFlags = FE_INEXACT;

// Sets `setting` on top of the default environment with the host's flags
// raised; false when the platform cannot.
bool enter(const Setting& setting)
{
    std::fesetenv(FE_DFL_ENV);
    if (std::fesetround(setting.rounding) != 0) return false;
    std::feraiseexcept(kHostFlags);
    if (setting.flush_to_zero) {
#if defined(KQ_INDS_TEST_MXCSR)
        _mm_setcsr(_mm_getcsr() | 0x8040);
#elif defined(KQ_INDS_TEST_FPCR)
        unsigned long fpcr = 0;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr | (1ul << 24)));
#else
        return false;
#endif
    }
    return setting.traps == 0 || feenableexcept(setting.traps) != -1;
}

struct ExportCase {
    std::string what;
    int size;
    std::function<void(double* out)> call;
};

class FloatingPointEnvironment : public ExportTest {
protected:
    static constexpr int kBars = 120;
    HeavyBars heavy = nan_heavy_bars(kBars, 27, 60, 12);
    std::vector<double> high = wandering_highs(kBars), low = wandering_lows(kBars), third = wandering_volumes(kBars);
    std::vector<double> flat = std::vector<double>(kBars, 100.0);
    std::vector<int> cycles = std::vector<int>(kBars, 10);
    std::vector<double> tiny_high = scaled(high, 0x1p-1060), tiny_low = scaled(low, 0x1p-1060),
                        tiny_third = scaled(third, 0x1p-1065);

    // Subnormal prices: what flush-to-zero and denormals-are-zero would change.
    static std::vector<double> scaled(std::vector<double> values, double factor)
    {
        for (double& value : values) value *= factor;
        return values;
    }

    // Every export on flat bars (0/0 in the momentum oscillators), on bars
    // with NaNs and infinities, on ordinary bars whose last bits follow the
    // rounding mode, on subnormal bars, and in a refusal, which writes the log.
    std::vector<ExportCase> cases()
    {
        double* h = high.data();
        double* l = low.data();
        double* t = third.data();
        double* f = flat.data();
        double* th = tiny_high.data();
        double* tl = tiny_low.data();
        double* tt = tiny_third.data();
        double* hh = heavy.series[0].data();
        double* hl = heavy.series[1].data();
        double* hc = heavy.series[2].data();
        int* c = cycles.data();
        int* hcycles = heavy.integers.data();
        const int n = kBars;
        return {
            {"cmo flat", n, [=](double* out) { kq_cmo(f, n, 14, out); }},
            {"cmo heavy", n, [=](double* out) { kq_cmo(hc, n, 9, out); }},
            {"cmo", n, [=](double* out) { kq_cmo(t, n, 14, out); }},
            {"cmo subnormal", n, [=](double* out) { kq_cmo(tt, n, 14, out); }},
            {"cmo refused", n, [=](double* out) { kq_cmo(t, n, 0, out); }},
            {"dCycleCmo flat", n, [=](double* out) { kq_dCycleCmo(f, c, n, out); }},
            {"dCycleCmo heavy", n, [=](double* out) { kq_dCycleCmo(hc, hcycles, n, out); }},
            {"dCycleCmo", n, [=](double* out) { kq_dCycleCmo(h, c, n, out); }},
            {"demark flat", n, [=](double* out) { kq_demark(f, f, n, 14, out); }},
            {"demark heavy", n, [=](double* out) { kq_demark(hh, hl, n, 7, out); }},
            {"demark subnormal", n, [=](double* out) { kq_demark(th, tl, n, 14, out); }},
            {"demark", n, [=](double* out) { kq_demark(h, l, n, 14, out); }},
            {"mo", n, [=](double* out) { kq_mo(h, l, h, n, 10, 49, out); }},
            {"mo heavy", n, [=](double* out) { kq_mo(hh, hl, hc, n, 5, 7, out); }},
            {"mo subnormal", n, [=](double* out) { kq_mo(th, tl, th, n, 10, 20, out); }},
            {"mo flat", n, [=](double* out) { kq_mo(f, f, f, n, 10, 20, out); }},
            {"reactivity", n, [=](double* out) { kq_reactivity(h, l, t, n, 10, out); }},
            {"reactivity heavy", n, [=](double* out) { kq_reactivity(hh, hl, hc, n, 4, out); }},
            {"reactivity subnormal", n, [=](double* out) { kq_reactivity(th, tl, tt, n, 10, out); }},
            {"reactivity flat", n, [=](double* out) { kq_reactivity(f, f, f, n, 4, out); }},
            {"redunhaar", n, [=](double* out) { kq_redunhaar(t, n, 3, 6, out); }},
            {"redunhaar subnormal", n, [=](double* out) { kq_redunhaar(tt, n, 2, 4, out); }},
            {"redunhaar heavy", n, [=](double* out) { kq_redunhaar(hc, n, 6, 6, out); }},
            {"rwihi", n, [=](double* out) { kq_rwihi(h, l, n, 14, out); }},
            {"rwihi subnormal", n, [=](double* out) { kq_rwihi(th, tl, n, 14, out); }},
            {"rwihi heavy", n, [=](double* out) { kq_rwihi(hh, hl, n, 5, out); }},
            {"rwilo flat", n, [=](double* out) { kq_rwilo(f, f, n, 14, out); }},
            {"rwilo heavy", n, [=](double* out) { kq_rwilo(hh, hl, n, 5, out); }},
        };
    }
};

TEST_F(FloatingPointEnvironment, AnyHostEnvironmentGivesTheDefaultBitsAndGetsItBack)
{
    const Setting settings[] = {
        {"round downward", FE_DOWNWARD, 0, false},
        {"round upward", FE_UPWARD, 0, false},
        {"round toward zero", FE_TOWARDZERO, 0, false},
        {"invalid, divide-by-zero and overflow unmasked", FE_TONEAREST, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, false},
        {"flush-to-zero and denormals-are-zero", FE_TONEAREST, 0, true},
        {"all of it at once", FE_TOWARDZERO, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW, true},
    };
    for (const ExportCase& c : cases()) {
        std::fesetenv(FE_DFL_ENV);
        const CallResult expected = call(c.size, c.call);
        for (const Setting& setting : settings) {
            Environment before{};
            Environment after{};
            bool entered = false;
            const CallResult result = call(c.size, [&](double* out) {
                entered = enter(setting);
                before = current();
                c.call(out);
                after = current();
                std::fesetenv(FE_DFL_ENV);
            });
            if (!entered) continue;  // not on this processor
            EXPECT_TRUE(identical_doubles(result.out, expected.out)) << c.what << ", " << setting.what;
            EXPECT_EQ(result.log, expected.log) << c.what << ", " << setting.what;
            EXPECT_TRUE(before == after) << c.what << ", " << setting.what << ": rounding " << before.rounding << " -> "
                                         << after.rounding << ", flags " << before.flags << " -> " << after.flags
                                         << ", traps " << before.traps << " -> " << after.traps << ", control "
                                         << before.control << " -> " << after.control;
        }
    }
}

// The flags the call itself raises (a flat window's 0/0 raises invalid) are
// not the host's: it gets back exactly the flags it had, none added or lost.
TEST_F(FloatingPointEnvironment, TheHostsFlagsComeBackAsTheyWere)
{
    for (const int host_flags : {0, FE_INVALID, FE_ALL_EXCEPT}) {
        double* f = flat.data();
        call(kBars, [&](double* out) {
            std::fesetenv(FE_DFL_ENV);
            std::feraiseexcept(host_flags);
            kq_cmo(f, kBars, 14, out);
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), host_flags);
            std::fesetenv(FE_DFL_ENV);
        });
    }
}

}  // namespace
}  // namespace kq::test
