// kq as a user runs it. Whole processes: `kq all` over one file of 1M and
// 10M bars on 1 and 15 jobs, with the process's peak memory, to a file and
// to /dev/null, and over a universe of 60 files of 20,000 bars on 1 and 15
// jobs. Then the phases of
// `kq all` in this process, each on its own: parse (the file read and the
// columns converted), compute (the eight calls), format (the CSV text) and
// write (that text to a file, flushed to the disk and renamed into place),
// as bytes per second of the CSV read or written.
//
// With KQ_BASELINE_TOOL naming another kq binary, its whole-process runs
// are timed beside these, for a comparison on the same machine and bars.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/indicator_table.h"
#include "calls.h"
#include "columns.h"
#include "csv.h"
#include "output.h"
#include "random_walk.h"
#include "request.h"

extern char** environ;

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
    std::ofstream out(file, std::ios::binary);
    std::string text = "date,open,high,low,close,volume\n";
    for (std::size_t i = from; i < from + count; ++i) {
        // The open is the previous close.
        const double values[] = {bars.close[i > 0 ? i - 1 : i], bars.high[i], bars.low[i], bars.close[i],
                                 bars.volume[i]};
        text.append("d").append(std::to_string(i));
        for (const double value : values) text.append(",").append(text_of(value));
        text.append("\n");
        if (text.size() > (1u << 22)) out << text, text.clear();
    }
    out << text;
}

// Runs `write` in a child process, so that this one stays small: a run of
// kq spawned from it counts this process's peak memory as its own.
template <class Write> void written_apart(const Write& write)
{
    const pid_t child = ::fork();
    if (child == 0) {
        write();
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Written on first use, into a directory of their own that the runs also
// work in, so that their commands name the files relative to it.
const fs::path& directory()
{
    static const struct Directory {
        fs::path path = fs::temp_directory_path() / fs::path("kq_tool_bench").concat(std::to_string(::getpid()));
        Directory() { fs::create_directories(path / "universe"); }
        ~Directory() { fs::remove_all(path); }
    } made;
    return made.path;
}

const std::string& series(std::size_t bars)
{
    static std::map<std::size_t, std::string> written;
    auto [file, first] = written.emplace(bars, "");
    if (first) {
        file->second = (directory() / ("bars" + std::to_string(bars) + ".csv")).string();
        written_apart([&] { write_bars(file->second, bench::random_walk(static_cast<int>(bars)), 0, bars); });
    }
    return file->second;
}

constexpr std::size_t kUniverseFiles = 60;
constexpr std::size_t kUniverseBars = 20'000;

const std::vector<std::string>& universe()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < kUniverseFiles; ++k) names.push_back("universe/s" + std::to_string(k) + ".csv");
        const fs::path& into = directory();  // named by this process, not the child
        written_apart([&] {
            const bench::Bars bars = bench::random_walk(static_cast<int>(kUniverseFiles * 1'000 + kUniverseBars));
            for (std::size_t k = 0; k < kUniverseFiles; ++k)
                write_bars(into / names[k], bars, k * 1'000, kUniverseBars);
        });
        return names;
    }();
    return files;
}

// One run of `tool` in the directory; its peak resident memory in bytes, or
// a negative number when it failed. The phases below run after every whole
// run, so this process is still small when they spawn.
double run_process(const std::string& tool, const std::vector<std::string>& arguments, bool to_null = false)
{
    std::vector<std::string> words = {tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The summary line of a batch would only break up the table.
    posix_spawn_file_actions_addopen(&actions, 2, (directory() / "kq.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (to_null) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const fs::path here = fs::current_path();
    fs::current_path(directory());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 1) return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void whole_runs(benchmark::State& state, const std::string& tool, const std::vector<std::string>& arguments,
                std::int64_t bars, bool to_null = false)
{
    double peak = 0;
    for (auto _ : state) {
        const double memory = run_process(tool, arguments, to_null);
        if (memory < 0) state.SkipWithError(("failed: " + tool).c_str());
        peak = std::max(peak, memory);
    }
    state.SetItemsProcessed(state.iterations() * bars);
    state.counters["peak_memory"] =
        benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}

std::vector<std::string> with_jobs(std::vector<std::string> arguments, std::int64_t jobs)
{
    arguments.insert(arguments.begin(), {"--jobs", std::to_string(jobs)});
    return arguments;
}

void kq_all_file(benchmark::State& state, const std::string& tool)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const std::string file = fs::path(series(bars)).filename().string();
    whole_runs(state, tool, with_jobs({"all", file, "-o", "out.csv"}, state.range(1)), state.range(0));
}

// The same to standard output, thrown away: no file written, none flushed
// to the disk, which is then what a run to a file waits for beyond this.
void kq_all_discarded(benchmark::State& state, const std::string& tool)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const std::string file = fs::path(series(bars)).filename().string();
    whole_runs(state, tool, with_jobs({"all", file}, state.range(1)), state.range(0), true);
}

void kq_all_universe(benchmark::State& state, const std::string& tool)
{
    std::vector<std::string> arguments = {"all", "--output-dir", "out"};
    for (const std::string& file : universe()) arguments.push_back(file);
    whole_runs(state, tool, with_jobs(arguments, state.range(0)), kUniverseFiles * kUniverseBars);
}

// The phases, on the bars of one file.
std::vector<host::Request> all_requests()
{
    std::vector<host::Request> requests;
    for (const api::Indicator& indicator : api::indicators()) requests.push_back(host::default_request(indicator));
    return requests;
}

struct Loaded {
    std::vector<host::Request> requests = all_requests();
    host::BarFile bars;
    host::Prepared prepared;
    std::vector<host::Outcome> outcomes;

    explicit Loaded(const std::string& file)
        : bars(host::BarFile::read(file, {})), prepared(host::prepare(bars, requests, {})),
          outcomes(host::call_each(requests, prepared, 1))
    {
    }
    host::Table table() const { return host::Table{bars, prepared, requests, outcomes, false, true}; }
};

const Loaded& loaded(std::size_t bars)
{
    static std::unique_ptr<Loaded> held;  // one file's worth at a time
    static std::size_t held_bars = 0;
    if (!held || held_bars != bars) {
        held.reset();
        held = std::make_unique<Loaded>(series(bars));
        held_bars = bars;
    }
    return *held;
}

class Counted : public host::Sink {
public:
    void write(std::string_view text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

class Kept : public host::Sink {
public:
    void write(std::string_view text) override { chunks.emplace_back(text); }
    std::vector<std::string> chunks;
};

void parse(benchmark::State& state)
{
    const std::string& file = series(static_cast<std::size_t>(state.range(0)));
    const std::vector<host::Request> requests = all_requests();
    for (auto _ : state) {
        const host::BarFile bars = host::BarFile::read(file, {});
        const host::Prepared prepared = host::prepare(bars, requests, {}, static_cast<unsigned>(state.range(1)));
        benchmark::DoNotOptimize(prepared.size);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}

void compute(benchmark::State& state)
{
    const Loaded& data = loaded(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::vector<host::Outcome> outcomes =
            host::call_each(data.requests, data.prepared, static_cast<unsigned>(state.range(1)));
        benchmark::DoNotOptimize(outcomes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.bars.size()));
}

void format(benchmark::State& state)
{
    const Loaded& data = loaded(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        Counted sink;
        host::write_csv(data.table(), sink, static_cast<unsigned>(state.range(1)));
        bytes = sink.bytes;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void write(benchmark::State& state)
{
    Kept text;
    host::write_csv(loaded(static_cast<std::size_t>(state.range(0))).table(), text, 1);
    std::size_t bytes = 0;
    for (const std::string& chunk : text.chunks) bytes += chunk.size();
    const std::string path = (directory() / "written.csv").string();
    for (auto _ : state) {
        host::AtomicFile file(path);
        for (const std::string& chunk : text.chunks) file.write(chunk);
        file.commit();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void register_all()
{
    const auto sizes = [](benchmark::internal::Benchmark* b, bool jobs) {
        for (const std::int64_t bars : {1'000'000, 10'000'000})
            for (const std::int64_t j : {1, 15})
                if (jobs || j == 1) b->Args({bars, j});
        b->ArgNames({"bars", "jobs"})->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    // Today's kq, when named, on the same bars: it took --jobs for batches alone.
    std::vector<std::pair<std::string, std::string>> tools = {{"kq", KQ_TOOL}};
    if (const char* baseline = std::getenv("KQ_BASELINE_TOOL")) tools.emplace_back("baseline", baseline);
    for (const auto& [prefix, path] : tools) {
        sizes(benchmark::RegisterBenchmark((prefix + "_all").c_str(),
                                           [path = path](benchmark::State& s) { kq_all_file(s, path); }),
              true);
        sizes(benchmark::RegisterBenchmark((prefix + "_all_to_dev_null").c_str(),
                                           [path = path](benchmark::State& s) { kq_all_discarded(s, path); }),
              true);
        benchmark::RegisterBenchmark((prefix + "_all_universe/files:60/bars:20000").c_str(),
                                     [path = path](benchmark::State& s) { kq_all_universe(s, path); })
            ->Arg(1)
            ->Arg(15)
            ->ArgName("jobs")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    sizes(benchmark::RegisterBenchmark("phase/parse", parse), true);
    sizes(benchmark::RegisterBenchmark("phase/compute", compute), true);
    sizes(benchmark::RegisterBenchmark("phase/format", format), true);
    sizes(benchmark::RegisterBenchmark("phase/write", write), false);
}

const int registered = (register_all(), 0);

}  // namespace
}  // namespace kq
