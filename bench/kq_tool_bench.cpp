// kq as a user runs it, a whole process per iteration: `kq all` over one
// file of a million bars, and over a universe of 500 files of 5,000 bars
// with 1 and 8 jobs. Bars per second count every bar of every file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "random_walk.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

std::string text_of(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

void write_bars(const fs::path& file, const bench::Bars& bars, std::size_t from, std::size_t count)
{
    std::string text = "date,open,high,low,close,volume\n";
    for (std::size_t i = from; i < from + count; ++i) {
        // The open is the previous close.
        const double values[] = {bars.close[i > 0 ? i - 1 : i], bars.high[i], bars.low[i], bars.close[i],
                                 bars.volume[i]};
        text.append("d").append(std::to_string(i));
        for (const double value : values) text.append(",").append(text_of(value));
        text.append("\n");
    }
    std::ofstream(file, std::ios::binary) << text;
}

// Written once, into a directory of its own that the benchmarks also run in,
// so that their commands name the files relative to it.
struct Files {
    fs::path directory = fs::temp_directory_path() / fs::path("kq_tool_bench").concat(std::to_string(::getpid()));
    fs::path million = directory / "million.csv";
    std::vector<std::string> universe;

    Files()
    {
        fs::create_directories(directory / "universe");
        const bench::Bars bars = bench::random_walk(1'000'000);
        write_bars(million, bars, 0, 1'000'000);
        for (std::size_t k = 0; k < 500; ++k) {
            const fs::path file = directory / "universe" / fs::path("s").concat(std::to_string(k)).concat(".csv");
            write_bars(file, bars, k * 1'000, 5'000);
            universe.push_back(file.string());
        }
    }
    ~Files() { fs::remove_all(directory); }
};

const Files& files()
{
    static const Files written;
    return written;
}

void run_kq(benchmark::State& state, const std::string& arguments, std::int64_t bars)
{
    // The summary line of a batch would only break up the table.
    const std::string command =
        "cd '" + files().directory.string() + "' && '" KQ_TOOL "' " + arguments + " 2>kq.stderr";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
    state.SetItemsProcessed(state.iterations() * bars);
}

void kq_all_million(benchmark::State& state) { run_kq(state, "all million.csv -o million.out.csv", 1'000'000); }

void kq_all_universe(benchmark::State& state)
{
    std::string arguments = "all --jobs " + std::to_string(state.range(0)) + " --output-dir out";
    for (const std::string& file : files().universe) arguments += " '" + file + "'";
    run_kq(state, arguments, 500 * 5'000);
}

BENCHMARK(kq_all_million)->Name("kq_all/bars:1000000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(kq_all_universe)
    ->Name("kq_all/files:500/bars:5000")
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kq
