// Prints the kernel this process chose, then every indicator of the table on
// NaN-heavy bars as the bits of each output slot (or the refusal's message),
// through the call without a kernel: run under each KQ_INDS_KERNEL setting,
// the outputs must be the same text. With --choice, only the first line.
#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/bounds.h"
#include "api/indicator_table.h"
#include "nan_heavy_bars.h"
#include "simd/kernel.h"

namespace {

using kq::api::Indicator;

struct DataSet {
    const char* name;
    std::uint64_t seed;
    int special_in;  // per 1000 values
};

constexpr DataSet data_sets[] = {{"nan-heavy", 1, 250}, {"sparse-specials", 2, 20}, {"no-specials", 3, 0}};
constexpr int sizes[] = {600, 259};

// The defaults, then each parameter alone at its least value, one above it
// and a long one.
std::vector<std::array<int, 2>> parameter_sets(const Indicator& indicator, int size)
{
    std::array<int, 2> defaults{};
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) defaults[p] = indicator.parameters[p].default_value;
    std::vector<std::array<int, 2>> sets{defaults};
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p) {
        const auto& parameter = indicator.parameters[p];
        int long_value = 3 * parameter.default_value + 7;
        if (const std::optional<int> bound = kq::api::upper_bound(indicator, p, size, defaults))
            long_value = std::min(long_value, *bound);
        for (const int value : {parameter.min, parameter.min + 1, long_value}) {
            std::array<int, 2> params = defaults;
            params[p] = value;
            if (std::find(sets.begin(), sets.end(), params) == sets.end()) sets.push_back(params);
        }
    }
    return sets;
}

int integer_centre(const Indicator& indicator)
{
    for (const auto& input : indicator.inputs)
        if (input.element == kq::api::Element::integer) return std::max(input.constant, 4);
    return 4;
}

void print_call(const Indicator& indicator, const DataSet& data, int size, const std::array<int, 2>& params)
{
    const kq::test::HeavyBars bars =
        kq::test::nan_heavy_bars(size, data.seed, data.special_in, integer_centre(indicator));
    kq::api::Arguments arguments;
    std::size_t real = 0;
    for (const auto& input : indicator.inputs) {
        if (input.element != kq::api::Element::real) continue;
        arguments.reals[real] = bars.series[real].data();
        ++real;
    }
    arguments.integers = bars.integers.data();
    arguments.size = size;
    arguments.parameters = params;

    std::printf("%s %s size=%d", std::string(indicator.export_name).c_str(), data.name, size);
    for (std::size_t p = 0; p < indicator.parameters.size(); ++p)
        std::printf(" %s=%d", std::string(indicator.parameters[p].name).c_str(), params[p]);
    std::vector<double> out(static_cast<std::size_t>(size));
    const kq::Status status = indicator.compute(arguments, out.data());
    if (!status) {
        std::printf(": refused %s\n", status.message());
        return;
    }
    std::printf(": ok");
    for (const double v : out) std::printf(" %016" PRIx64, std::bit_cast<std::uint64_t>(v));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("kernel %s\n", std::string(kq::kernel_name(kq::chosen_kernel())).c_str());
    if (argc > 1 && std::string_view(argv[1]) == "--choice") return 0;
    for (const Indicator& indicator : kq::api::indicators())
        for (const DataSet& data : data_sets)
            for (const int size : sizes)
                for (const auto& params : parameter_sets(indicator, size)) print_call(indicator, data, size, params);
    return 0;
}
