#include "run.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "kq_inds.h"
#include "library.h"
#include "progress.h"
#include "threads.h"

namespace kq::host {

namespace {

// The library's log, in the current directory like the library's own.
constexpr const char* kLogFile = "kq_inds.txt";

// Columns carried to the output ahead of the inputs, as the file has them.
constexpr std::string_view kCarriedColumns[] = {"date", "datetime", "time", "timestamp"};

struct LogState {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::string contents;
    bool operator==(const LogState&) const = default;
};

// Read only: the file belongs to the library and stays as it left it.
LogState log_state()
{
    LogState state;
    std::error_code missing;
    state.written = std::filesystem::last_write_time(kLogFile, missing);
    if (missing) return LogState{};
    state.exists = true;
    std::ifstream file(kLogFile, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    state.contents = std::move(contents).str();
    return state;
}

// Longer than a tick of any filesystem's clock: a rewrite this long after
// the last one shows in the file's time.
constexpr auto kClockTick = std::chrono::milliseconds(50);

bool written_lately(const LogState& log)
{
    return log.exists && std::filesystem::file_time_type::clock::now() - log.written < kClockTick;
}

std::string logged_message(const LogState& log)
{
    if (!log.exists) return "no message (kq_inds.txt could not be written in the current directory)";
    std::string line = log.contents.substr(0, log.contents.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.empty() ? "no message (kq_inds.txt is empty)" : line;
}

bool all_positive_zero(const std::vector<double>& out)
{
    for (const double value : out)
        if (std::bit_cast<std::uint64_t>(value) != 0) return false;
    return !out.empty();
}

struct Outcome {
    std::vector<double> out;             // empty when refused
    std::optional<std::string> refusal;  // the library's message
};

// Calls run side by side, but the log file is one for all of them: a call
// that may have been refused is made again alone, with every other call held
// back, so that the log then holds its own message (a refusal depends only
// on the call's arguments and data).
//
// A refused call leaves +0.0 in every slot and its message in the log file.
// A successful call of any export but kq_redunhaar cannot leave all +0.0
// (its slot 0 is a warm-up slot, or for the random walk index over one bar
// 1 or NaN), so for them the zeros alone tell. kq_redunhaar's zeros can be a
// result, so its refusals also need a changed log file; a rewrite with the
// same message shows in the file's time once a tick of the filesystem's
// clock has passed since the last write.
class Calls {
public:
    Outcome make(const Export& target, Symbol symbol, Arguments& arguments)
    {
        std::vector<double> out(static_cast<std::size_t>(arguments.size), std::numeric_limits<double>::quiet_NaN());
        {
            const SideBySide held(*this);
            target.indicator->invoke(symbol, arguments, out.data());
        }
        if (!all_positive_zero(out)) return Outcome{std::move(out), std::nullopt};

        const Alone held(*this);
        LogState before = log_state();
        if (target.indicator->zeros_can_be_a_result && written_lately(before)) {
            sleep_milliseconds(static_cast<unsigned>(kClockTick.count()));
            before = log_state();
        }
        target.indicator->invoke(symbol, arguments, out.data());
        const LogState after = log_state();
        if (!all_positive_zero(out) || (target.indicator->zeros_can_be_a_result && after == before))
            return Outcome{std::move(out), std::nullopt};
        return Outcome{{}, logged_message(after)};
    }

private:
    // Many at once, unless one waits to run alone: it goes first, so that a
    // steady stream of calls cannot keep it waiting.
    struct SideBySide {
        explicit SideBySide(Calls& calls) : calls_(calls)
        {
            const std::lock_guard<Mutex> lock(calls_.mutex_);
            while (calls_.alone_ || calls_.waiting_alone_ > 0) calls_.changed_.wait(calls_.mutex_);
            ++calls_.running_;
        }
        ~SideBySide()
        {
            const std::lock_guard<Mutex> lock(calls_.mutex_);
            if (--calls_.running_ == 0) calls_.changed_.notify_all();
        }
        SideBySide(const SideBySide&) = delete;
        SideBySide& operator=(const SideBySide&) = delete;
        Calls& calls_;
    };
    struct Alone {
        explicit Alone(Calls& calls) : calls_(calls)
        {
            const std::lock_guard<Mutex> lock(calls_.mutex_);
            ++calls_.waiting_alone_;
            while (calls_.alone_ || calls_.running_ > 0) calls_.changed_.wait(calls_.mutex_);
            --calls_.waiting_alone_;
            calls_.alone_ = true;
        }
        ~Alone()
        {
            const std::lock_guard<Mutex> lock(calls_.mutex_);
            calls_.alone_ = false;
            calls_.changed_.notify_all();
        }
        Alone(const Alone&) = delete;
        Alone& operator=(const Alone&) = delete;
        Calls& calls_;
    };

    Mutex mutex_;
    Condition changed_;
    unsigned running_ = 0;
    unsigned waiting_alone_ = 0;
    bool alone_ = false;
};

std::string column_for(Input input, const Columns& columns)
{
    switch (input) {
    case Input::series:
        return columns.series;
    case Input::high:
        return "high";
    case Input::low:
        return "low";
    case Input::close:
        return "close";
    case Input::third:
        return columns.third;
    }
    return {};
}

// Where one request's arguments come from.
struct Sources {
    std::vector<std::size_t> series;    // as Indicator::inputs lists them
    std::optional<std::size_t> cycles;  // a column of cycles; else every bar gets the request's one
};

// One file's columns, read, and where each request finds its arguments.
struct Prepared {
    int size = 0;
    std::vector<std::size_t> carried;  // date and time columns
    std::map<std::size_t, std::vector<double>> series_columns;
    std::map<std::size_t, std::vector<int>> cycle_columns;
    std::vector<Sources> sources;  // one per request
};

// Every column is read before the library is touched, so bad input stops
// the file before any call.
Prepared prepare(BarFile& bars, const std::vector<Request>& requests, Missing missing)
{
    if (missing == Missing::skip) {
        std::vector<std::size_t> read;
        for (const Request& request : requests) {
            for (const Input input : request.target->indicator->inputs)
                read.push_back(bars.column(column_for(input, request.columns)));
            if (request.target->indicator->takes_cycles && request.columns.cycles)
                read.push_back(bars.column(*request.columns.cycles));
        }
        bars.drop_rows_missing(read);
        if (bars.rows() == 0) throw Error(kBadInput, bars.file() + ": every row has a missing value (--missing skip)");
    }
    if (bars.rows() > static_cast<std::size_t>(INT_MAX))
        throw Error(kBadInput, bars.file() + ": more rows than an int can count");

    Prepared prepared;
    prepared.size = static_cast<int>(bars.rows());
    for (const Request& request : requests) {
        Sources& sources = prepared.sources.emplace_back();
        for (const Input input : request.target->indicator->inputs) {
            const std::size_t column = bars.column(column_for(input, request.columns));
            if (!prepared.series_columns.contains(column))
                prepared.series_columns.emplace(column, bars.doubles(column, missing));
            sources.series.push_back(column);
        }
        if (request.target->indicator->takes_cycles && request.columns.cycles) {
            const std::size_t column = bars.column(*request.columns.cycles);
            if (!prepared.cycle_columns.contains(column)) prepared.cycle_columns.emplace(column, bars.ints(column));
            sources.cycles = column;
        }
    }
    for (const std::string_view name : kCarriedColumns)
        if (const std::optional<std::size_t> column = bars.find(name)) prepared.carried.push_back(*column);
    std::sort(prepared.carried.begin(), prepared.carried.end());
    return prepared;
}

// Each call gets copies of the columns it reads, made just before it, so
// that only one call's copies are held at a time.
std::vector<Outcome> call_each(const std::vector<Request>& requests, const std::vector<Symbol>& symbols,
                               const Prepared& prepared, Calls& calls)
{
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const Sources& sources = prepared.sources[i];
        Arguments arguments;
        arguments.size = prepared.size;
        arguments.parameters = request.parameters;
        for (const std::size_t column : sources.series) arguments.series.push_back(prepared.series_columns.at(column));
        if (sources.cycles)
            arguments.cycles = prepared.cycle_columns.at(*sources.cycles);
        else if (request.target->indicator->takes_cycles)
            arguments.cycles.assign(static_cast<std::size_t>(prepared.size), request.columns.cycle);
        outcomes.push_back(calls.make(*request.target, symbols[i], arguments));
    }
    return outcomes;
}

// The carried columns, the inputs in the file's order, then one column per
// export; a refused export's column is left empty.
std::string csv_text(const BarFile& bars, const Prepared& prepared, const std::vector<Request>& requests,
                     const std::vector<Outcome>& outcomes, bool raw)
{
    std::map<std::size_t, bool> inputs;  // column -> holds cycles
    for (const auto& [column, values] : prepared.series_columns) inputs.emplace(column, false);
    for (const auto& [column, values] : prepared.cycle_columns) inputs.emplace(column, true);

    std::string text;
    const auto cell = [&text](bool first, const std::string& value) {
        if (!first) text += ',';
        text += value;
    };
    bool first = true;
    for (const std::size_t column : prepared.carried) cell(std::exchange(first, false), csv_cell(bars.name(column)));
    for (const auto& [column, cycles] : inputs) cell(std::exchange(first, false), csv_cell(bars.name(column)));
    for (const Request& request : requests) cell(std::exchange(first, false), std::string(request.target->name));
    text += '\n';
    for (std::size_t row = 0; row < bars.rows(); ++row) {
        first = true;
        for (const std::size_t column : prepared.carried)
            cell(std::exchange(first, false), csv_cell(bars.cell(row, column)));
        for (const auto& [column, cycles] : inputs)
            cell(std::exchange(first, false), cycles ? std::to_string(prepared.cycle_columns.at(column)[row])
                                                     : format_double(prepared.series_columns.at(column)[row]));
        for (const Outcome& outcome : outcomes) {
            if (outcome.refusal) {
                cell(std::exchange(first, false), std::string());
                continue;
            }
            const double value = outcome.out[row];
            const bool warm_up = std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(KQ_NO_VALUE);
            cell(std::exchange(first, false), warm_up && !raw ? std::string() : format_double(value));
        }
        text += '\n';
    }
    return text;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw Error(kBadInput, "cannot write " + path);
}

// --library PATH, else the library beside kq, else the installed one.
Library open_library(const Settings& settings)
{
    return settings.library ? Library(*settings.library) : Library::beside_or_installed();
}

std::vector<Symbol> find_symbols(const Library& library, const std::vector<Request>& requests)
{
    std::vector<Symbol> symbols;
    for (const Request& request : requests) symbols.push_back(library.symbol(*request.target));
    return symbols;
}

ExitStatus run_one(const std::vector<Request>& requests, const Settings& settings)
{
    BarFile bars = BarFile::read(settings.files.front());
    const Prepared prepared = prepare(bars, requests, settings.missing);
    const Library library = open_library(settings);
    const std::vector<Symbol> symbols = find_symbols(library, requests);
    Calls calls;
    const std::vector<Outcome> outcomes = call_each(requests, symbols, prepared, calls);

    bool refused = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].refusal) continue;
        refused = true;
        std::cerr << "kq: " << requests[i].target->name << " failed: " << *outcomes[i].refusal << '\n';
    }
    if (refused && !settings.keep_computed) return kCallFailed;

    const std::string text = csv_text(bars, prepared, requests, outcomes, settings.raw);
    if (settings.output) {
        write_file(*settings.output, text);
    }
    else {
        std::cout << text << std::flush;
        if (!std::cout) throw Error(kBadInput, "cannot write to standard output");
    }
    return refused ? kCallFailed : kSuccess;
}

// What became of one input of a batch.
struct FileReport {
    std::size_t bars = 0;
    std::size_t refusals = 0;
    bool failed = false;  // not read, or not written
    std::vector<std::string> messages;
};

FileReport run_file(const std::string& file, const std::filesystem::path& output, const std::vector<Request>& requests,
                    const std::vector<Symbol>& symbols, Calls& calls, const Settings& settings)
{
    FileReport report;
    try {
        std::error_code unknown;
        if (std::filesystem::equivalent(file, output, unknown))
            throw Error(kBadInput, file + ": its output " + output.string() + " would overwrite it");
        BarFile bars = BarFile::read(file);
        const Prepared prepared = prepare(bars, requests, settings.missing);
        report.bars = bars.rows();
        const std::vector<Outcome> outcomes = call_each(requests, symbols, prepared, calls);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (!outcomes[i].refusal) continue;
            ++report.refusals;
            report.messages.push_back("kq: " + file + ": " + std::string(requests[i].target->name) +
                                      " failed: " + *outcomes[i].refusal);
        }
        if (report.refusals == 0 || settings.keep_computed)
            write_file(output.string(), csv_text(bars, prepared, requests, outcomes, settings.raw));
    }
    catch (const Error& e) {
        report.failed = true;
        report.messages.push_back(std::string("kq: ") + e.what());
    }
    catch (const std::exception& e) {
        report.failed = true;
        report.messages.push_back("kq: " + file + ": " + e.what());
    }
    return report;
}

// Prints each file's messages in the order of the command line, as soon as
// the files before it are done, under the progress bar.
class Reporter {
public:
    explicit Reporter(std::size_t files) : reports_(files), progress_(files) {}

    void done(std::size_t file, FileReport report)
    {
        const std::lock_guard<Mutex> lock(mutex_);
        reports_[file] = std::move(report);
        ++done_;
        progress_.clear();
        for (; printed_ < reports_.size() && reports_[printed_]; ++printed_) {
            const FileReport& next = *reports_[printed_];
            for (const std::string& message : next.messages) std::cerr << message << '\n';
            bars_ += next.bars;
            refusals_ += next.refusals;
            failed_ += next.failed ? 1 : 0;
        }
        progress_.show(done_);
    }

    ExitStatus finish()
    {
        const std::lock_guard<Mutex> lock(mutex_);
        progress_.clear();
        std::cerr << "kq: " << reports_.size() << (reports_.size() == 1 ? " file, " : " files, ") << bars_ << " bars, "
                  << refusals_ << (refusals_ == 1 ? " refusal, " : " refusals, ") << failed_
                  << (failed_ == 1 ? " error\n" : " errors\n");
        return failed_ > 0 ? kBadInput : refusals_ > 0 ? kCallFailed : kSuccess;
    }

private:
    Mutex mutex_;
    std::vector<std::optional<FileReport>> reports_;
    ProgressBar progress_;
    std::size_t done_ = 0;
    std::size_t printed_ = 0;
    std::size_t bars_ = 0;
    std::size_t refusals_ = 0;
    std::size_t failed_ = 0;
};

ExitStatus run_batch(const std::vector<Request>& requests, const Settings& settings)
{
    const std::filesystem::path directory = *settings.output_dir;
    std::vector<std::filesystem::path> outputs;
    std::map<std::filesystem::path, const std::string*> writers;
    for (const std::string& file : settings.files) {
        if (file == "-") throw Error(kBadInput, "standard input (-) has no file name to write under --output-dir");
        const std::filesystem::path name = std::filesystem::path(file).filename();
        if (name.empty()) throw Error(kBadInput, file + ": names no file");
        const auto [earlier, first] = writers.emplace(name, &file);
        if (!first)
            throw Error(kBadInput,
                        *earlier->second + " and " + file + " would both be written to " + (directory / name).string());
        outputs.push_back(directory / name);
    }
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) throw Error(kBadInput, "cannot create " + directory.string() + ": " + failure.message());

    const Library library = open_library(settings);
    const std::vector<Symbol> symbols = find_symbols(library, requests);
    Calls calls;
    Reporter reporter(settings.files.size());
    std::atomic<std::size_t> next{0};
    const unsigned jobs = settings.jobs > 0 ? settings.jobs : processor_count();
    run_on_threads(static_cast<unsigned>(std::min<std::size_t>(jobs, settings.files.size())), [&] {
        for (std::size_t file = next++; file < settings.files.size(); file = next++)
            reporter.done(file, run_file(settings.files[file], outputs[file], requests, symbols, calls, settings));
    });
    return reporter.finish();
}

}  // namespace

Request default_request(const Export& target)
{
    Request request{&target, Columns{}, {}};
    for (const Parameter& parameter : target.indicator->parameters)
        request.parameters.push_back(parameter.default_value);
    return request;
}

ExitStatus run(const std::vector<Request>& requests, const Settings& settings)
{
    if (settings.output_dir) return run_batch(requests, settings);
    if (settings.files.size() != 1) throw Error(kBadInput, "several files need --output-dir DIR to write into");
    return run_one(requests, settings);
}

}  // namespace kq::host
