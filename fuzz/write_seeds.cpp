// Writes the seed corpus from the indicator table, one file per case in the
// fuzz target's input format: every indicator at its defaults on a few kinds
// of bars, and each parameter moved to the ends of its range and just past
// them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "api/bounds.h"
#include "api/indicator_table.h"
#include "fuzz_input.h"

namespace {

using kq::api::Indicator;
using kq::fuzz::Call;

// The kinds of bars: for each bar, the value of each double input.
enum class Bars { walk, flat, unit, specials };
constexpr Bars kAllBars[] = {Bars::walk, Bars::flat, Bars::unit, Bars::specials};

// Element `s` of the bar; the first two series read as high and low, any
// third lies between them.
double bar_value(Bars bars, int bar, int s)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A walk in quarters from a fixed start, so that moves and extremes tie.
    const double mid = 100.0 + 0.25 * ((bar * 7) % 11) - 0.25 * ((bar * 3) % 5);
    switch (bars) {
    case Bars::walk:
        return s == 0 ? mid + 0.5 : s == 1 ? mid - 0.5 : mid;
    case Bars::flat:
        return 5.0;
    case Bars::unit:
        return s == 0 ? 1.0 : s == 1 ? 0.0 : 0.5;
    case Bars::specials: {
        const double special[] = {nan, -nan, inf, -inf, -0.0, 0.0, 1e308, 5e-324};
        return bar % 5 == 3 ? special[(bar / 5 + s) % 8] : (s == 0 ? mid + 0.5 : s == 1 ? mid - 0.5 : mid);
    }
    }
    return 0.0;
}

// Enough bars for the defaults, with room for a few values after the warm-up.
int bars_for(const Indicator& indicator)
{
    int sum = 8;
    for (const auto& parameter : indicator.parameters) sum += 2 * std::max(parameter.default_value, 0);
    return std::min(sum, kq::fuzz::kMaxBars);
}

Call make(const Indicator& indicator, Bars bars, std::array<int, 2> params)
{
    Call call;
    call.indicator = &indicator;
    call.size = bars_for(indicator);
    call.params = params;
    const int count = kq::fuzz::real_input_count(indicator);
    for (int s = 0; s < count; ++s)
        for (int bar = 0; bar < call.size; ++bar)
            call.series[static_cast<std::size_t>(s)].push_back(bar_value(bars, bar, s));
    // An int series at its constant, every fourth bar a little either side of it.
    for (const auto& input : indicator.inputs)
        if (input.element == kq::api::Element::integer)
            for (int bar = 0; bar < call.size; ++bar)
                call.integers.push_back(input.constant + (bar % 4 == 0 ? bar % 8 - 4 : 0));
    return call;
}

// The values at and just past each end of a parameter's range, for a call of
// `size` bars whose other parameters are `params`.
std::vector<int> edges(const Indicator& indicator, std::size_t p, int size, const std::array<int, 2>& params)
{
    const auto& parameter = indicator.parameters[p];
    std::vector<int> values{parameter.min - 1, parameter.min, parameter.min + 1};
    if (const std::optional<int> max = kq::api::upper_bound(indicator, p, size, params))
        values.insert(values.end(), {*max, *max + 1});
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    std::vector<Call> seeds;
    for (const Indicator& indicator : kq::api::indicators()) {
        std::array<int, 2> defaults{};
        for (std::size_t p = 0; p < indicator.parameters.size(); ++p)
            defaults[p] = indicator.parameters[p].default_value;
        for (const Bars bars : kAllBars) seeds.push_back(make(indicator, bars, defaults));
        for (std::size_t p = 0; p < indicator.parameters.size(); ++p) {
            for (const int value : edges(indicator, p, bars_for(indicator), defaults)) {
                std::array<int, 2> params = defaults;
                params[p] = value;
                for (const Bars bars : {Bars::walk, Bars::unit}) seeds.push_back(make(indicator, bars, params));
            }
        }
    }
    int n = 0;
    for (const Call& call : seeds) {
        const std::vector<std::uint8_t> bytes = kq::fuzz::encode(call);
        std::ofstream(dir / ("seed_" + std::to_string(n++)), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%d seeds written to %s\n", n, dir.c_str());
    return 0;
}
