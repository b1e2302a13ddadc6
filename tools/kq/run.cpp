#include "run.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "csv.h"
#include "error.h"
#include "kq_inds.h"
#include "library.h"

namespace kq::host {

namespace {

// The library's log, in the current directory like the library's own.
constexpr const char* kLogFile = "kq_inds.txt";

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

// A failed call leaves +0.0 in every slot and its message in the log file.
// A successful call of any export but kq_redunhaar cannot leave all +0.0
// (its slot 0 is a warm-up slot, or for the random walk index over one bar
// 1 or NaN), so for them the zeros alone tell. kq_redunhaar's zeros can be a
// result, so its failures also need a changed log file; the timestamp shows
// a rewrite with the same message unless both fall within one tick of the
// filesystem's clock.
std::vector<double> call(const Export& target, Symbol symbol, Arguments arguments)
{
    const LogState before = log_state();
    std::vector<double> out(static_cast<std::size_t>(arguments.size), std::numeric_limits<double>::quiet_NaN());
    target.indicator->invoke(symbol, arguments, out.data());
    if (!all_positive_zero(out)) return out;
    const LogState after = log_state();
    if (target.indicator->zeros_can_be_a_result && after == before) return out;
    throw Error(kCallFailed, std::string(target.name) + " failed: " + logged_message(after));
}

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

struct Prepared {
    const Export* target;
    Arguments arguments;
};

}  // namespace

Request default_request(const Export& target)
{
    Request request{&target, Columns{}, {}};
    for (const Parameter& parameter : target.indicator->parameters)
        request.parameters.push_back(parameter.default_value);
    return request;
}

void run(const std::vector<Request>& requests, const Settings& settings)
{
    const BarFile bars = BarFile::read(settings.file);
    if (bars.rows() > static_cast<std::size_t>(INT_MAX))
        throw Error(kBadInput, settings.file + ": more rows than an int can count");
    const int size = static_cast<int>(bars.rows());

    // Every column is read before the library is touched, so bad input
    // stops the run before any call.
    std::map<std::size_t, std::vector<double>> series_columns;
    std::map<std::size_t, std::vector<int>> cycle_columns;
    std::vector<Prepared> calls;
    for (const Request& request : requests) {
        Prepared prepared{request.target, Arguments{}};
        prepared.arguments.size = size;
        prepared.arguments.parameters = request.parameters;
        for (const Input input : request.target->indicator->inputs) {
            const std::size_t column = bars.column(column_for(input, request.columns));
            if (!series_columns.contains(column)) series_columns.emplace(column, bars.doubles(column));
            prepared.arguments.series.push_back(series_columns.at(column));
        }
        if (request.target->indicator->takes_cycles) {
            if (request.columns.cycles) {
                const std::size_t column = bars.column(*request.columns.cycles);
                if (!cycle_columns.contains(column)) cycle_columns.emplace(column, bars.ints(column));
                prepared.arguments.cycles = cycle_columns.at(column);
            }
            else {
                prepared.arguments.cycles.assign(bars.rows(), request.columns.cycle);
            }
        }
        calls.push_back(std::move(prepared));
    }

    const Library library = settings.library ? Library(*settings.library) : Library::beside_or_installed();
    std::vector<Symbol> symbols;
    for (const Prepared& prepared : calls) symbols.push_back(library.symbol(*prepared.target));

    std::vector<std::vector<double>> results;
    for (std::size_t i = 0; i < calls.size(); ++i)
        results.push_back(call(*calls[i].target, symbols[i], std::move(calls[i].arguments)));

    // The date, the inputs in the file's order, then one column per export.
    const std::optional<std::size_t> date = bars.find("date");
    std::map<std::size_t, bool> inputs;  // column -> holds cycles
    for (const auto& [column, values] : series_columns) inputs.emplace(column, false);
    for (const auto& [column, values] : cycle_columns) inputs.emplace(column, true);

    std::string text;
    const auto cell = [&text](bool first, const std::string& value) {
        if (!first) text += ',';
        text += value;
    };
    bool first = true;
    if (date) cell(std::exchange(first, false), csv_cell(bars.name(*date)));
    for (const auto& [column, cycles] : inputs) cell(std::exchange(first, false), csv_cell(bars.name(column)));
    for (const Prepared& prepared : calls) cell(std::exchange(first, false), std::string(prepared.target->name));
    text += '\n';
    for (std::size_t row = 0; row < bars.rows(); ++row) {
        first = true;
        if (date) cell(std::exchange(first, false), csv_cell(bars.cell(row, *date)));
        for (const auto& [column, cycles] : inputs)
            cell(std::exchange(first, false), cycles ? std::to_string(cycle_columns.at(column)[row])
                                                     : format_double(series_columns.at(column)[row]));
        for (const std::vector<double>& result : results) {
            const double value = result[row];
            const bool warm_up = std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(KQ_NO_VALUE);
            cell(std::exchange(first, false), warm_up && !settings.raw ? std::string() : format_double(value));
        }
        text += '\n';
    }

    if (!settings.output) {
        std::cout << text << std::flush;
        if (!std::cout) throw Error(kBadInput, "cannot write to standard output");
        return;
    }
    std::ofstream file(*settings.output, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw Error(kBadInput, "cannot write " + *settings.output);
}

}  // namespace kq::host
