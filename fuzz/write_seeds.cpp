// Writes the seed corpus: the indicators' worked examples and a few known
// hard cases, one file each, in the fuzz target's input format.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

using kq::fuzz::Call;
using kq::fuzz::Export;

Call make(Export which, std::vector<std::vector<double>> series, std::array<int, 2> params,
          std::vector<int> cycles = {})
{
    Call call;
    call.which = which;
    call.size = static_cast<int>(series[0].size());
    call.params = params;
    for (std::size_t s = 0; s < series.size(); ++s) call.series[s] = std::move(series[s]);
    call.cycles = std::move(cycles);
    return call;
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

    const std::vector<double> mo_high{101, 102, 103, 102, 104, 103, 102, 104};
    const std::vector<double> mo_low{100, 100, 101, 102, 102, 101, 101, 103};
    const std::vector<double> mo_close{100.5, 101, 102, 102, 103, 102, 101.5, 103.5};
    const std::vector<double> unit_high(12, 1.0);
    const std::vector<double> unit_low(12, 0.0);
    const std::vector<double> unit_close(12, 0.5);
    const Call seeds[] = {
        make(Export::cmo, {{10, 11, 10, 10, 12, 11}}, {2, 0}),
        make(Export::dcycle_cmo, {{10, 11, 10, 12, 12, 11}}, {0, 0}, {4, 4, 4, 6, 2, 5}),
        make(Export::demark, {{10, 11, 11, 12, 11}, {9, 8, 9, 10, 9}}, {2, 0}),
        make(Export::mo, {mo_high, mo_low, mo_close}, {8, 4}),
        make(Export::mo, {{102, 104, 102, 104, 104}, {100, 102, 100, 102, 100}, {100, 100, 100, 100, 100.5}}, {5, 4}),
        make(Export::mo, {unit_high, unit_low, unit_close}, {5, 49}),
        make(Export::mo, {unit_high, unit_low, unit_close}, {5, 10}),
        make(Export::reactivity, {{11, 12, 14, 13, 15}, {9, 10, 11, 12, 13}, {100, 200, 100, 300, 100}}, {2, 0}),
        make(Export::redunhaar, {{1, 2, 4, 8, 16}}, {0, 2}),
        make(Export::redunhaar, {{1, 2, 4, 8, 16}}, {1, 2}),
        make(Export::redunhaar, {{1, 2, 4, 8, 16}}, {2, 2}),
        make(Export::rwihi, {{10, 11, 12, 11, 13, 14}, {8, 10, 9, 10, 11, 12}}, {4, 0}),
        make(Export::rwilo, {{10, 11, 12, 11, 13, 14}, {8, 10, 9, 10, 11, 12}}, {4, 0}),
    };
    int n = 0;
    for (const Call& call : seeds) {
        const std::vector<std::uint8_t> bytes = kq::fuzz::encode(call);
        std::ofstream(dir / ("seed_" + std::to_string(n++)), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%d seeds written to %s\n", n, dir.c_str());
    return 0;
}
