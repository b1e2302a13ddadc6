/*
 * Reads the columns that the requests need out of a CSV file into typed vectors, one value per
 * bar. prepare first resolves each request's inputs to columns, listing every distinct column and
 * type once as a Target, then scans the file in one or more pieces and joins the pieces in file
 * order. Faults in columns and cells are stored during this work and thrown afterwards in the
 * order of the requests, so the message does not depend on the threads. The date order is checked
 * on the rows as the file has them, and only then are rows and values reversed if asked.
 */
#include "columns.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <limits>
#include <string_view>
#include <system_error>
#include <variant>

#include "dates.h"
#include "error.h"
#include "threads.h"

namespace kq::host {

namespace {

// Columns carried to the output ahead of the inputs, as the file has them.
constexpr std::string_view kCarriedColumns[] = {"date", "datetime", "time", "timestamp"};
// The first of them the file has names a bar.
constexpr std::string_view kDateColumns[] = {"date", "datetime", "timestamp", "time"};

// Changes only the letters A to Z, whatever the locale, so that "Close" finds the mapping stored
// under "close".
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
    // One of the two pointers is set, and it tells how cells are parsed. It points into a map of
    // Prepared, whose elements stay in place as other columns are added.
    std::vector<double>* reals = nullptr;
    std::vector<int>* integers = nullptr;
    std::optional<std::string> fault;
};

// A row of the wrong width, by its line within its piece.
struct Ragged {
    std::size_t line;
    std::size_t fields;
};

// A cell that is not what its column holds.
struct Fault {
    std::size_t line;  // within its piece
    // A copy, because the cell's view may lie in a scratch buffer that the next cell overwrites.
    std::string cell;
    // Can be free of error: "nan" parses as a double, yet counts as a missing value.
    std::errc ec;
};

// A run of whole records read on one thread; lines counted from its start
// (the first piece's from the file's).
struct Piece {
    // The piece covers from up to but not including to, and to lies just past a line break or at
    // the end of the text.
    std::size_t from = 0;
    std::size_t to = 0;
    // Counts the whole piece even when its scan stops early, because the line numbers of later
    // pieces build on it.
    std::size_t line_breaks = 0;
    // Records that are not blank lines, including those dropped for a missing value.
    std::size_t records = 0;
    std::vector<std::size_t> rows;
    std::vector<std::vector<double>> reals;  // one per target
    std::vector<std::vector<int>> integers;
    std::vector<std::optional<Fault>> faults;
    std::optional<Ragged> ragged;
};

// Bytes below which a piece is not worth a thread.
constexpr std::size_t kPieceBytes = 1 << 20;

// One target's values from every piece, each piece's freed once copied.
template <class Number>
void gather(std::vector<Piece>& pieces, std::vector<std::vector<Number>> Piece::*values, std::size_t target,
            std::vector<Number>& into)
{
    // The pointer to member selects the real or the integer vectors. A single piece already holds
    // the full column, so it is moved rather than copied.
    if (pieces.size() == 1) {
        into = std::move((pieces.front().*values)[target]);
        return;
    }
    std::size_t size = 0;
    for (const Piece& piece : pieces) size += (piece.*values)[target].size();
    into.reserve(size);
    for (Piece& piece : pieces) {
        std::vector<Number>& part = (piece.*values)[target];
        into.insert(into.end(), part.begin(), part.end());
        part = {};
    }
}

// What preparing one input of a request meets, in the order of the requests.
using Step = std::variant<std::string, std::size_t>;  // a fault, or a target that is read here first

std::string fields_text(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

std::string cell_fault(const BarFile& bars, std::size_t line, std::size_t column, std::string_view text, bool integer,
                       bool absent, std::errc ec)
{
    const std::string where = bars.file() + ":" + std::to_string(line) + ": column " + std::to_string(column + 1) +
                              " (" + bars.name(column) + "): ";
    // Line and column numbers count from 1 in messages. Missing values are dealt with before the
    // parse error, because a missing cell may have parsed without one and needs advice on
    // --missing instead; an integer column is not offered NaN, which an int cannot hold.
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
    // Only doubles have a decimal sign to translate. With a decimal comma, "1,5" is read as 1.5
    // and "1.234,5" is refused.
    if constexpr (std::is_floating_point_v<Number>) {
        if (decimal == ',') {
            // A point is then a thousands separator or a mistake: never read as a decimal one.
            if (text.find('.') != std::string_view::npos) return std::errc::invalid_argument;
            // The change is made in a copy, so a fault message can still show the cell as the file
            // has it. The buffer must not be the one that the cell's own text may lie in.
            scratch.assign(text);
            std::replace(scratch.begin(), scratch.end(), ',', '.');
            text = scratch;
        }
    }
    const char* const last = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), last, value);
    if (parsed.ec != std::errc{}) return parsed.ec;
    // The whole cell has to be used up: as an int, "1.5" stops at the point and is refused, and so
    // is "12abc".
    return parsed.ptr == last ? std::errc{} : std::errc::invalid_argument;
}

}  // namespace

// Faults have a fixed precedence: an unclosed quote, then a ragged row, then a file without data,
// then the limits on rows, and only then the columns and cells in the order of the requests. With
// --missing skip, a column that cannot be found comes before the check for rows left over.
Prepared prepare(const BarFile& bars, const std::vector<Request>& requests, const Reading& reading, unsigned jobs)
{
    const auto column_of = [&](const std::string& name) {
        // A mapping replaces the input's own name even if the header has that name too; its value
        // may be a column name or a number.
        const auto mapped = reading.columns.find(lower_case(name));
        if (mapped != reading.columns.end()) return bars.column(mapped->second);
        const std::string input = lower_case(name);
        const bool mappable =
            input == "high" || input == "low" || input == "close" || input == "open" || input == "volume";
        // The hint about an option is added only for the five names that have one, and only when
        // the header lacks the name.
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
        // Gets one entry for each input, also for constants and faults, so that its positions keep
        // matching request.inputs.
        std::vector<std::optional<std::size_t>>& sources = prepared.sources.emplace_back();
        for (std::size_t i = 0; i < request.inputs.size(); ++i) {
            const Source& source = request.inputs[i];
            const api::Input& input = request.indicator->inputs[i];
            const bool integer = input.element == api::Element::integer;
            if (!source.column) {
                // An integer input without a column takes its constant later, but a real input has
                // nothing to fall back on.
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
                // With --missing skip, the rows that stay depend on every column read, so an
                // unknown column is reported before any result of the dropping.
                if (!skip_fault) skip_fault = e.what();
                steps.emplace_back(std::string(e.what()));
                sources.emplace_back();
                continue;
            }
            read.push_back(column);
            sources.push_back(column);
            // A column wanted by several requests is converted once per type. The same column may
            // be a target twice, once as doubles and once as ints.
            const bool known = integer ? prepared.integers.contains(column) : prepared.reals.contains(column);
            if (known) continue;
            Target& target = targets.emplace_back(Target{column, nullptr, nullptr, std::nullopt});
            if (integer)
                target.integers = &prepared.integers[column];
            else
                target.reals = &prepared.reals[column];
            // Stores an index, since targets may move in memory as it grows. The step stands where
            // the column is first needed, which decides when its fault is reported.
            steps.emplace_back(targets.size() - 1);
        }
    }

    // Every record once: its shape, its missing cells, its numbers. A file
    // without quotes splits at line breaks into pieces read on threads.
    const bool skip = reading.missing == Missing::skip;
    const std::string_view text = bars.text();
    std::vector<Piece> pieces;
    const std::size_t body_size = text.size() - bars.body();
    // A quoted field may contain line breaks, so a quote anywhere in the body rules out splitting.
    // A body of 5 MiB with 8 jobs makes 5 pieces; one below 2 MiB stays whole.
    const std::size_t piece_count =
        jobs > 1 && body_size >= 2 * kPieceBytes && text.find('"', bars.body()) == std::string_view::npos
            ? std::min<std::size_t>(jobs, body_size / kPieceBytes)
            : 1;
    for (std::size_t k = 0, from = bars.body(); k < piece_count; ++k) {
        std::size_t to = text.size();
        if (k + 1 < piece_count) {
            // Each cut moves on from its even share to just past the next line break, so no record
            // is divided. When one line spans two cuts, both find the same break and the later
            // piece is empty.
            to = text.find('\n', bars.body() + body_size * (k + 1) / piece_count);
            to = to == std::string_view::npos ? text.size() : to + 1;
        }
        Piece& piece = pieces.emplace_back();
        piece.from = from;
        piece.to = std::max(from, to);
        from = std::max(from, to);
    }
    // Writes only to its own piece and merely reads what is shared, which lets the threads work
    // without a lock. Faults are recorded for the merge below to put in order.
    const auto scan = [&](Piece& piece) {
        const std::string_view span = text.substr(piece.from, piece.to - piece.from);
        piece.line_breaks = static_cast<std::size_t>(std::count(span.begin(), span.end(), '\n'));
        // One bar per line at most: reserved once, the columns never copied as they grow.
        const std::size_t most_rows = piece.line_breaks + 1;
        piece.rows.reserve(most_rows);
        piece.reals.resize(targets.size());
        piece.integers.resize(targets.size());
        piece.faults.resize(targets.size());
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (targets[t].reals) piece.reals[t].reserve(most_rows);
            if (targets[t].integers) piece.integers[t].reserve(most_rows);
        }
        std::vector<Field> fields;
        std::string scratch;
        std::string number_scratch;
        // The first piece counts from the file's own line, so that a quote
        // fault thrown from split() names it.
        std::size_t line = &piece == &pieces.front() ? bars.body_line() : 0;
        for (std::size_t offset = piece.from; offset < piece.to;) {
            const std::size_t start = offset;
            // split() moves line on past the record, so the number it starts on is kept for
            // messages.
            const std::size_t record_line = line;
            offset = bars.split(offset, fields, line);
            if (fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted) continue;  // a blank line
            // Counted before any check, so that a file without data can be told from one whose
            // rows were all dropped.
            ++piece.records;
            if (fields.size() != bars.columns()) {
                // The rest of the piece no longer matters, because a ragged row makes the merge
                // throw.
                piece.ragged = Ragged{record_line, fields.size()};
                return;
            }
            // Drops the row for all targets together, which keeps the columns equally long. Its
            // cells are not converted, so a bad number in a dropped row goes unreported.
            if (skip && std::any_of(read.begin(), read.end(),
                                    [&](std::size_t column) { return is_missing(fields[column].value(scratch)); }))
                continue;
            for (std::size_t t = 0; t < targets.size(); ++t) {
                // From its first fault on, a target's values fall behind the rows. Such a column
                // is never returned, since each target has a step that throws its fault.
                if (piece.faults[t]) continue;
                const Target& target = targets[t];
                const std::string_view cell = fields[target.column].value(scratch);
                std::errc ec{};
                if (target.reals) {
                    double value = 0;
                    ec = parse_number(cell, bars.decimal(), number_scratch, value);
                    // Asked even after a successful parse, because from_chars reads "nan" as a
                    // number, and it must still follow the --missing setting.
                    const bool absent = is_missing(cell);
                    if (ec == std::errc{} && !absent) {
                        piece.reals[t].push_back(value);
                        continue;
                    }
                    if (absent && reading.missing == Missing::nan) {
                        piece.reals[t].push_back(std::numeric_limits<double>::quiet_NaN());
                        continue;
                    }
                }
                else {
                    // There is no NaN branch for ints: a missing value that was not skipped
                    // becomes a fault even with --missing nan.
                    int value = 0;
                    ec = parse_number(cell, bars.decimal(), number_scratch, value);
                    if (ec == std::errc{} && !is_missing(cell)) {
                        piece.integers[t].push_back(value);
                        continue;
                    }
                }
                piece.faults[t] = Fault{record_line, std::string(cell), ec};
            }
            // The row's offset is kept even if a cell was bad, so rows counts the bars
            // independently of any target.
            piece.rows.push_back(start);
        }
    };
    if (pieces.size() == 1) {
        scan(pieces.front());
    }
    else {
        std::atomic<std::size_t> next{0};
        run_on_threads(static_cast<unsigned>(pieces.size()), [&] {
            for (std::size_t k = next++; k < pieces.size(); k = next++) scan(pieces[k]);
        });
    }

    // The pieces in file order: the first fault of each kind is the file's first.
    std::size_t records = 0;
    std::size_t first_line = 0;  // what a piece's own line numbers start from
    for (Piece& piece : pieces) {
        records += piece.records;
        if (piece.ragged)
            throw Error(kBadInput, bars.file() + ":" + std::to_string(first_line + piece.ragged->line) + ": " +
                                       fields_text(piece.ragged->fields) + ", but the header has " +
                                       fields_text(bars.columns()));
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const std::optional<Fault>& fault = piece.faults[t];
            // Pieces come in file order, so the first fault stored for a target is the earliest in
            // the file.
            if (!fault || targets[t].fault) continue;
            const bool integer = targets[t].integers != nullptr;
            targets[t].fault = cell_fault(bars, first_line + fault->line, targets[t].column, fault->cell, integer,
                                          is_missing(fault->cell), fault->ec);
        }
        first_line += piece.line_breaks + (&piece == &pieces.front() ? bars.body_line() : 0);
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (targets[t].reals) gather(pieces, &Piece::reals, t, *targets[t].reals);
        if (targets[t].integers) gather(pieces, &Piece::integers, t, *targets[t].integers);
    }
    if (pieces.size() == 1) {
        prepared.rows = std::move(pieces.front().rows);
    }
    else {
        std::size_t rows = 0;
        for (const Piece& piece : pieces) rows += piece.rows.size();
        prepared.rows.reserve(rows);
        for (Piece& piece : pieces) {
            prepared.rows.insert(prepared.rows.end(), piece.rows.begin(), piece.rows.end());
            piece.rows = {};
        }
    }
    if (records == 0) throw Error(kBadInput, bars.file() + ": no rows of data after the header");

    if (skip) {
        if (skip_fault) throw Error(kBadInput, *skip_fault);
        if (prepared.rows.empty())
            throw Error(kBadInput, bars.file() + ": every row has a missing value (--missing skip)");
    }
    // Both prepared.size and the size given to the indicators are ints, so this must hold before
    // the cast below.
    if (prepared.rows.size() > static_cast<std::size_t>(INT_MAX))
        throw Error(kBadInput, bars.file() + ": more rows than an int can count");
    // Walks the inputs as the requests list them, so the first input at fault decides the message,
    // wherever in the file the bad cell lies.
    for (const Step& step : steps) {
        if (const std::string* fault = std::get_if<std::string>(&step)) throw Error(kBadInput, *fault);
        const Target& target = targets[std::get<std::size_t>(step)];
        if (target.fault) throw Error(kBadInput, *target.fault);
    }
    prepared.size = static_cast<int>(prepared.rows.size());

    for (const std::string_view name : kCarriedColumns)
        if (const std::optional<std::size_t> column = bars.find(name)) prepared.carried.push_back(*column);
    // The search went by name, so the columns are put back in the file's order. For a header
    // "time,date", both are carried in that order, while date names the bars.
    std::sort(prepared.carried.begin(), prepared.carried.end());
    for (const std::string_view name : kDateColumns)
        if (!prepared.date) prepared.date = bars.find(name);

    if (prepared.date) {
        std::vector<Field> fields;
        std::string scratch;
        // The returned view may lie in scratch, so it holds only until the next call.
        const auto date = [&](std::size_t row) {
            bars.split(prepared.rows[row], fields);
            return fields[*prepared.date].value(scratch);
        };
        const Order order = date_order(prepared.rows.size(), date);
        // The order's indexes refer to rows as the file has them, so this must run before the
        // reversal below.
        const auto shown = [&] {
            const std::string earlier = bar_name(bars, prepared, order.earlier);
            return " (" + earlier + ", then " + bar_name(bars, prepared, order.later) + ")";
        };
        // Only a clear contradiction between the dates and --reverse is an error; any other
        // direction passes.
        if (order.direction == Direction::newest_first && !reading.reverse)
            throw Error(kBadInput, bars.file() + ": its rows run newest first" + shown() +
                                       "; kq reads bars oldest first: --reverse reads the file from its last row up");
        if (order.direction == Direction::oldest_first && reading.reverse)
            throw Error(kBadInput, bars.file() + ": --reverse, but its rows run oldest first" + shown());
    }
    if (reading.reverse) {
        // Rows and every column are turned round together, so that an index still means the same
        // bar in all of them.
        std::reverse(prepared.rows.begin(), prepared.rows.end());
        for (auto& [column, values] : prepared.reals) std::reverse(values.begin(), values.end());
        for (auto& [column, values] : prepared.integers) std::reverse(values.begin(), values.end());
    }
    return prepared;
}

// Splits the record again from its stored offset instead of keeping dates in memory. The row is an
// index into prepared.rows as it stands, so after a reversal it counts from the oldest bar.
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
