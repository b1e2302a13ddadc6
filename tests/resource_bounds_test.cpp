// Extreme integer arguments: each export refuses them the documented way and
// touches no more than a few megabytes doing so. `size` itself is never
// INT_MAX here: a host's series are always really `size` long.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "emulation.h"
#include "export_call.h"
#include "kq_inds.h"
#include "scripted_storage.h"

namespace kq::test {
namespace {

constexpr int kBars = 50;

long peak_rss_kilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Case {
    const char* what;
    int size;
    std::function<void(int size, double* out)> call;
    // Any of these lines; an empty set means success without a log line.
    std::set<std::string> messages;
};

class ResourceBounds : public ExportTest {
protected:
    std::vector<double> high = std::vector<double>(kBars), low = std::vector<double>(kBars),
                        close = std::vector<double>(kBars), volume = std::vector<double>(kBars, 1000.0);

    void SetUp() override
    {
        ExportTest::SetUp();
        for (int i = 0; i < kBars; ++i) {
            const auto bar = static_cast<std::size_t>(i);
            low[bar] = 100.0 + (i * 7 % 13);
            high[bar] = low[bar] + 1.0 + (i % 3);
            close[bar] = low[bar] + 0.5;
        }
    }
};

TEST_F(ResourceBounds, ExtremeArgumentsFailAsDocumented)
{
    double* h = high.data();
    double* l = low.data();
    double* c = close.data();
    double* v = volume.data();
    auto cycles_of = [](int cycle) { return std::vector<int>(kBars, cycle); };
    auto with_cycles = [&](int cycle) {
        return [cycles = cycles_of(cycle), c](int size, double* out) mutable {
            kq_dCycleCmo(c, cycles.data(), size, out);
        };
    };
    const std::string mo = "Mobility Oscillator::";
    // Refused by its size alone, the same way on every platform.
    const std::set<std::string> mo_storage = {mo + "High Array Memory Allocation Error"};

    std::vector<Case> cases;
    for (const int extreme : {INT_MAX, INT_MIN, -1}) {
        const bool negative = extreme < 0;
        auto period_case = [&](const char* what, const std::string& tag, auto export_fn, const char* storage_message) {
            cases.push_back({what,
                             kBars,
                             [=](int size, double* out) { export_fn(size, extreme, out); },
                             {tag + (negative ? storage_message : "Period is too large for array size")}});
        };
        period_case(
            "cmo period", "CMO::", [c](int n, int p, double* out) { kq_cmo(c, n, p, out); },
            "Positive Momentum Array Memory Allocation Failure");
        period_case(
            "demark period", "TDREI::", [h, l](int n, int p, double* out) { kq_demark(h, l, n, p, out); },
            "High Array Memory Allocation Failure");
        period_case(
            "rwihi period", "RWIHI::", [h, l](int n, int p, double* out) { kq_rwihi(h, l, n, p, out); },
            "Low Array Memory Allocation Failure");
        period_case(
            "rwilo period", "RWILO::", [h, l](int n, int p, double* out) { kq_rwilo(h, l, n, p, out); },
            "Low Array Memory Allocation Failure");
        period_case(
            "reactivity period",
            "REACTIVITY::", [h, l, v](int n, int p, double* out) { kq_reactivity(h, l, v, n, p, out); },
            "Memory Allocation Error");

        cases.push_back({"mo period", kBars, [=](int n, double* out) { kq_mo(h, l, c, n, extreme, 20, out); },
                         negative ? std::set<std::string>{mo + "Period is too snall"} : mo_storage});
        cases.push_back(
            {"mo resolution",
             kBars,
             [=](int n, double* out) { kq_mo(h, l, c, n, 10, extreme, out); },
             {mo + (negative ? "Resolution specified is too small" : "Boundary Array Memory Allocation Error")}});
        cases.push_back({"redunhaar scale",
                         kBars,
                         [=](int n, double* out) { kq_redunhaar(c, n, extreme, 4, out); },
                         {"REDUNHAAR::Passed in Scale Required out of range"}});
        cases.push_back({"redunhaar levels",
                         kBars,
                         [=](int n, double* out) { kq_redunhaar(c, n, 1, extreme, out); },
                         {"REDUNHAAR::Passed in Resolution Level out of range"}});
        cases.push_back({"dcycle cycles", kBars, with_cycles(extreme),
                         extreme == INT_MAX ? std::set<std::string>{}  // a period longer than the series: NO_VALUE
                         : extreme == INT_MIN
                             ? std::set<std::string>{"DCYCLE_CMO::Positive Momentum Array Memory Allocation Failure"}
                             : std::set<std::string>{"DCYCLE_CMO::Computed Period is Zero"}});
        if (!negative) continue;

        // Negative sizes: nothing can be written, and every export still ends cleanly.
        cases.push_back({"cmo size",
                         extreme,
                         [=](int n, double* out) { kq_cmo(c, n, 14, out); },
                         {"CMO::Period is too large for array size"}});
        cases.push_back({"demark size",
                         extreme,
                         [=](int n, double* out) { kq_demark(h, l, n, 14, out); },
                         {"TDREI::Period is too large for array size"}});
        cases.push_back({"rwihi size",
                         extreme,
                         [=](int n, double* out) { kq_rwihi(h, l, n, 14, out); },
                         {"RWIHI::Period is too large for array size"}});
        cases.push_back({"rwilo size",
                         extreme,
                         [=](int n, double* out) { kq_rwilo(h, l, n, 14, out); },
                         {"RWILO::Period is too large for array size"}});
        cases.push_back({"reactivity size",
                         extreme,
                         [=](int n, double* out) { kq_reactivity(h, l, v, n, 14, out); },
                         {"REACTIVITY::Period is too large for array size"}});
        cases.push_back({"mo size", extreme, [=](int n, double* out) { kq_mo(h, l, c, n, 10, 20, out); }, {}});
        cases.push_back({"redunhaar size",
                         extreme,
                         [=](int n, double* out) { kq_redunhaar(c, n, 1, 4, out); },
                         {"REDUNHAAR::Passed in Array Size is too small"}});
        cases.push_back({"dcycle size", extreme, with_cycles(10), {}});
    }

    // Windows that fit one request each, and a T Matrix that does not: the
    // first size refused decides, before anything is requested. And a series
    // too short for one window, which uses none of the six buffers.
    cases.push_back({"mo size 10, period INT_MAX, resolution 1000",
                     10,
                     [=](int n, double* out) { kq_mo(h, l, c, n, INT_MAX, 1000, out); },
                     {mo + "High Array Memory Allocation Error"}});
    cases.push_back({"mo size 10, period 10^7, resolution 100000",
                     10,
                     [=](int n, double* out) { kq_mo(h, l, c, n, 10'000'000, 100'000, out); },
                     {mo + "T Matrix Memory Allocation Error"}});
    cases.push_back({"mo size 10, period 10^6, resolution 200",
                     10,
                     [=](int n, double* out) { kq_mo(h, l, c, n, 1'000'000, 200, out); },
                     {}});

    const long before = peak_rss_kilobytes();
    const int requests_before = storage_requests_made();
    for (const Case& extreme : cases) {
        const CallResult result = call(extreme.size, [&](double* out) { extreme.call(extreme.size, out); });
        const int slots = extreme.size > 0 ? extreme.size : 0;
        if (extreme.messages.empty()) {
            EXPECT_EQ(result.log, std::nullopt) << extreme.what << " " << extreme.size;
            continue;
        }
        ASSERT_TRUE(result.log.has_value()) << extreme.what << " " << extreme.size;
        const std::string line = result.log->substr(0, result.log->size() - 1);
        EXPECT_TRUE(extreme.messages.count(line) == 1) << extreme.what << ": " << line;
        EXPECT_TRUE(same_doubles(result.out, repeated(slots, 0.0))) << extreme.what;
    }
    EXPECT_EQ(storage_requests_made(), requests_before) << "storage requested by calls that use none";
    if (under_emulation) GTEST_SKIP() << "the refusals hold; " << resident_memory_is_the_emulators;
    EXPECT_LT(peak_rss_kilobytes() - before, 16 * 1024) << "kilobytes of peak resident memory gained";
}

}  // namespace
}  // namespace kq::test
