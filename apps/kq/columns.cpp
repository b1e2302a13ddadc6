#include "columns.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <string_view>
#include <system_error>
#include <variant>

#include "dates.h"
#include "error.h"

namespace kq::host {

namespace {

// Columns carried to the output ahead of the inputs, as the file has them.
constexpr std::string_view kCarriedColumns[] = {"date", "datetime", "time", "timestamp"};
// The first of them the file has names a bar.
constexpr std::string_view kDateColumns[] = {"date", "datetime", "timestamp", "time"};

std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// One column read as doubles or as ints, its first bad cell kept until the
// order of the requests says which fault is reported first.
struct Target {
    std::size_t column;
    std::vector<double>* reals = nullptr;
    std::vector<int>* integers = nullptr;
    std::optional<std::string> fault;
};

// What preparing one input of a request meets, in the order of the requests.
using Step = std::variant<std::string, std::size_t>;  // a fault, or a target that is read here first

std::string fields_text(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

std::string cell_fault(const BarFile& bars, std::size_t line, std::size_t column, std::string_view text, bool integer,
                       bool absent, std::errc ec)
{
    const std::string where = bars.file() + ":" + std::to_string(line) + ": column " + std::to_string(column + 1) +
                              " (" + bars.name(column) + "): ";
    const std::string cell = text.empty() ? std::string("empty cell") : quoted_for_message(text);
    if (absent && !integer)
        return where + cell + ", a missing value: --missing nan passes it as NaN, --missing skip drops its bar";
    if (absent) return where + cell + ", a missing value: a whole number has no NaN; --missing skip drops its bar";
    if (ec == std::errc::result_out_of_range)
        return where + quoted_for_message(text) + " is out of the range of " + (integer ? "an int" : "a double");
    return where + quoted_for_message(text) + " is not " + (integer ? "a whole number" : "a number");
}

// The cell read exactly (the nearest double, as any correct parser gives).
template <class Number> std::errc parse_number(std::string_view text, char decimal, std::string& scratch, Number& value)
{
    if constexpr (std::is_floating_point_v<Number>) {
        if (decimal == ',') {
            // A point is then a thousands separator or a mistake: never read as a decimal one.
            if (text.find('.') != std::string_view::npos) return std::errc::invalid_argument;
            scratch.assign(text);
            std::replace(scratch.begin(), scratch.end(), ',', '.');
            text = scratch;
        }
    }
    const char* const last = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), last, value);
    if (parsed.ec != std::errc{}) return parsed.ec;
    return parsed.ptr == last ? std::errc{} : std::errc::invalid_argument;
}

}  // namespace

Prepared prepare(const BarFile& bars, const std::vector<Request>& requests, const Reading& reading)
{
    const auto column_of = [&](const std::string& name) {
        const auto mapped = reading.columns.find(lower_case(name));
        if (mapped != reading.columns.end()) return bars.column(mapped->second);
        const std::string input = lower_case(name);
        const bool mappable =
            input == "high" || input == "low" || input == "close" || input == "open" || input == "volume";
        if (!mappable || bars.find(name)) return bars.column(name);
        try {
            return bars.column(name);
        }
        catch (const Error& e) {
            throw Error(kBadInput, std::string(e.what()) + "; --" + input + " COLUMN names the one that holds it");
        }
    };

    Prepared prepared;
    std::vector<Target> targets;
    std::vector<Step> steps;
    std::optional<std::string> skip_fault;  // the first column that cannot be found, with --missing skip
    std::vector<std::size_t> read;          // every column read, for --missing skip
    for (const Request& request : requests) {
        std::vector<std::optional<std::size_t>>& sources = prepared.sources.emplace_back();
        for (std::size_t i = 0; i < request.inputs.size(); ++i) {
            const Source& source = request.inputs[i];
            const api::Input& input = request.indicator->inputs[i];
            const bool integer = input.element == api::Element::integer;
            if (!source.column) {
                if (!integer)
                    steps.emplace_back(std::string(request.indicator->export_name) + " has no column for its " +
                                       std::string(input.name) + " input");
                sources.emplace_back();
                continue;
            }
            std::size_t column = 0;
            try {
                column = column_of(*source.column);
            }
            catch (const Error& e) {
                if (!skip_fault) skip_fault = e.what();
                steps.emplace_back(std::string(e.what()));
                sources.emplace_back();
                continue;
            }
            read.push_back(column);
            sources.push_back(column);
            const bool known = integer ? prepared.integers.contains(column) : prepared.reals.contains(column);
            if (known) continue;
            Target& target = targets.emplace_back(Target{column, nullptr, nullptr, std::nullopt});
            if (integer)
                target.integers = &prepared.integers[column];
            else
                target.reals = &prepared.reals[column];
            steps.emplace_back(targets.size() - 1);
        }
    }

    // Every record once: its shape, its missing cells, its numbers.
    const bool skip = reading.missing == Missing::skip;
    // One bar per line at most: reserved once, the columns never copied as they grow.
    const std::string_view body = bars.text().substr(bars.body());
    const auto most_rows = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    prepared.rows.reserve(most_rows);
    for (Target& target : targets) {
        if (target.reals) target.reals->reserve(most_rows);
        if (target.integers) target.integers->reserve(most_rows);
    }
    std::vector<Field> fields;
    std::string scratch;
    std::string number_scratch;
    std::size_t records = 0;
    std::size_t line = bars.body_line();
    for (std::size_t offset = bars.body(); offset < bars.size();) {
        const std::size_t start = offset;
        const std::size_t record_line = line;
        offset = bars.split(offset, fields, line);
        if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted) continue;  // a blank line
        ++records;
        if (fields.size() != bars.columns())
            throw Error(kBadInput, bars.file() + ":" + std::to_string(record_line) + ": " + fields_text(fields.size()) +
                                       ", but the header has " + fields_text(bars.columns()));
        if (skip && std::any_of(read.begin(), read.end(),
                                [&](std::size_t column) { return is_missing(fields[column].value(scratch)); }))
            continue;
        for (Target& target : targets) {
            if (target.fault) continue;
            const std::string_view cell = fields[target.column].value(scratch);
            if (target.reals) {
                double value = 0;
                const std::errc ec = parse_number(cell, bars.decimal(), number_scratch, value);
                if (ec == std::errc{} && !is_missing(cell)) {
                    target.reals->push_back(value);
                    continue;
                }
                if (is_missing(cell) && reading.missing == Missing::nan) {
                    target.reals->push_back(std::numeric_limits<double>::quiet_NaN());
                    continue;
                }
                target.fault = cell_fault(bars, record_line, target.column, cell, false, is_missing(cell), ec);
            }
            else {
                int value = 0;
                const std::errc ec = parse_number(cell, bars.decimal(), number_scratch, value);
                if (ec == std::errc{} && !is_missing(cell)) {
                    target.integers->push_back(value);
                    continue;
                }
                target.fault = cell_fault(bars, record_line, target.column, cell, true, is_missing(cell), ec);
            }
        }
        prepared.rows.push_back(start);
    }
    if (records == 0) throw Error(kBadInput, bars.file() + ": no rows of data after the header");

    if (skip) {
        if (skip_fault) throw Error(kBadInput, *skip_fault);
        if (prepared.rows.empty())
            throw Error(kBadInput, bars.file() + ": every row has a missing value (--missing skip)");
    }
    if (prepared.rows.size() > static_cast<std::size_t>(INT_MAX))
        throw Error(kBadInput, bars.file() + ": more rows than an int can count");
    for (const Step& step : steps) {
        if (const std::string* fault = std::get_if<std::string>(&step)) throw Error(kBadInput, *fault);
        const Target& target = targets[std::get<std::size_t>(step)];
        if (target.fault) throw Error(kBadInput, *target.fault);
    }
    prepared.size = static_cast<int>(prepared.rows.size());

    for (const std::string_view name : kCarriedColumns)
        if (const std::optional<std::size_t> column = bars.find(name)) prepared.carried.push_back(*column);
    std::sort(prepared.carried.begin(), prepared.carried.end());
    for (const std::string_view name : kDateColumns)
        if (!prepared.date) prepared.date = bars.find(name);

    if (prepared.date) {
        const auto date = [&](std::size_t row) {
            bars.split(prepared.rows[row], fields);
            return fields[*prepared.date].value(scratch);
        };
        const Order order = date_order(prepared.rows.size(), date);
        const auto shown = [&] {
            const std::string earlier = bar_name(bars, prepared, order.earlier);
            return " (" + earlier + ", then " + bar_name(bars, prepared, order.later) + ")";
        };
        if (order.direction == Direction::newest_first && !reading.reverse)
            throw Error(kBadInput, bars.file() + ": its rows run newest first" + shown() +
                                       "; kq reads bars oldest first: --reverse reads the file from its last row up");
        if (order.direction == Direction::oldest_first && reading.reverse)
            throw Error(kBadInput, bars.file() + ": --reverse, but its rows run oldest first" + shown());
    }
    if (reading.reverse) {
        std::reverse(prepared.rows.begin(), prepared.rows.end());
        for (auto& [column, values] : prepared.reals) std::reverse(values.begin(), values.end());
        for (auto& [column, values] : prepared.integers) std::reverse(values.begin(), values.end());
    }
    return prepared;
}

std::string bar_name(const BarFile& bars, const Prepared& prepared, std::size_t row)
{
    const std::string line = "line " + std::to_string(bars.line_of(prepared.rows[row]));
    if (!prepared.date) return line;
    std::vector<Field> fields;
    std::string scratch;
    bars.split(prepared.rows[row], fields);
    return quoted_for_message(fields[*prepared.date].value(scratch)) + " on " + line;
}

}  // namespace kq::host
