#include "csv.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>
#include <type_traits>

#include "error.h"

namespace kq::host {

namespace {

struct Record {
    std::size_t line;
    std::vector<std::string> fields;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

constexpr const char* kStandardInput = "<stdin>";

std::string read_whole(const std::string& file)
{
    if (file == "-") {
        std::ostringstream contents;
        contents << std::cin.rdbuf();
        if (std::cin.bad())
            throw Error(kBadInput, std::string(kStandardInput) + ": cannot read: " + std::strerror(errno));
        return std::move(contents).str();
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) throw Error(kBadInput, file + ": is a directory, not a CSV file");
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw Error(kBadInput, file + ": cannot open: " + std::strerror(errno));
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) throw Error(kBadInput, file + ": cannot read: " + std::strerror(errno));
    return std::move(contents).str();
}

// RFC 4180 records: fields separated by commas, rows by LF or CRLF, a field
// in double quotes may hold commas, line breaks and doubled quotes. Blank
// lines hold no bar and are skipped. Unquoted fields lose surrounding blanks.
std::vector<Record> parse_records(const std::string& file, std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
    std::vector<Record> records;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end) {
        Record record{line, {}};
        bool any_quoted = false;
        for (;;) {
            std::string field;
            if (i < end && text[i] == '"') {
                any_quoted = true;
                for (++i;; ++i) {
                    if (i == end)
                        throw Error(kBadInput,
                                    file + ":" + std::to_string(record.line) + ": a quoted field is not closed");
                    if (text[i] == '"') {
                        if (i + 1 < end && text[i + 1] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                while (i < end && (is_blank(text[i]) || text[i] == '\r')) ++i;
                if (i < end && text[i] != ',' && text[i] != '\n')
                    throw Error(kBadInput,
                                file + ":" + std::to_string(line) + ": text after the closing quote of a field");
            }
            else {
                const std::size_t start = i;
                while (i < end && text[i] != ',' && text[i] != '\n') ++i;
                std::string_view raw = text.substr(start, i - start);
                if (!raw.empty() && raw.back() == '\r' && (i == end || text[i] == '\n')) raw.remove_suffix(1);
                field = trimmed(raw);
            }
            record.fields.push_back(std::move(field));
            if (i < end && text[i] == ',') {
                ++i;
                continue;
            }
            if (i < end) {  // the line break that ends the record
                ++i;
                ++line;
            }
            break;
        }
        if (record.fields.size() == 1 && record.fields[0].empty() && !any_quoted) continue;
        records.push_back(std::move(record));
    }
    return records;
}

std::string in_quotes(std::string_view text)
{
    std::string result(1, '"');
    result.append(text);
    result += '"';
    return result;
}

constexpr std::string_view kMissingTokens[] = {"", "null", "nan", "na", "n/a", "-"};

std::string fields(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

}  // namespace

bool is_missing(std::string_view cell)
{
    for (const std::string_view token : kMissingTokens)
        if (same_name(cell, token)) return true;
    return false;
}

BarFile BarFile::read(const std::string& path)
{
    const std::string file = path == "-" ? kStandardInput : path;
    std::vector<Record> records = parse_records(file, read_whole(path));
    if (records.empty())
        throw Error(kBadInput,
                    file + ": the file is empty; expected a header row such as date,open,high,low,close,volume");
    if (records.size() == 1) throw Error(kBadInput, file + ": no rows of data after the header");

    BarFile bars;
    bars.file_ = file;
    bars.header_ = std::move(records.front().fields);
    for (std::size_t r = 1; r < records.size(); ++r) {
        Record& record = records[r];
        if (record.fields.size() != bars.header_.size())
            throw Error(kBadInput, file + ":" + std::to_string(record.line) + ": " + fields(record.fields.size()) +
                                       ", but the header has " + fields(bars.header_.size()));
        bars.rows_.push_back(Row{record.line, std::move(record.fields)});
    }
    return bars;
}

std::optional<std::size_t> BarFile::find(std::string_view name) const
{
    std::optional<std::size_t> found;
    for (std::size_t c = 0; c < header_.size(); ++c) {
        if (!same_name(header_[c], name)) continue;
        if (found)
            throw Error(kBadInput, file_ + ":1: columns " + std::to_string(*found + 1) + " and " +
                                       std::to_string(c + 1) + " are both named " + in_quotes(name));
        found = c;
    }
    return found;
}

std::size_t BarFile::column(std::string_view name) const
{
    if (const std::optional<std::size_t> found = find(name)) return *found;
    std::string names;
    for (const std::string& header_name : header_) names += (names.empty() ? "" : ",") + header_name;
    throw Error(kBadInput, file_ + ":1: no column " + in_quotes(name) + " in the header (" + names + ")");
}

void BarFile::drop_rows_missing(const std::vector<std::size_t>& columns)
{
    std::erase_if(rows_, [&columns](const Row& row) {
        for (const std::size_t column : columns)
            if (is_missing(row.cells[column])) return true;
        return false;
    });
}

template <class Number>
std::vector<Number> BarFile::numbers(std::size_t column, Missing missing, const char* expected, const char* type) const
{
    std::vector<Number> values;
    values.reserve(rows_.size());
    for (const Row& row : rows_) {
        const std::string& text = row.cells[column];
        const bool absent = is_missing(text);
        if constexpr (std::is_floating_point_v<Number>) {
            if (absent && missing == Missing::nan) {
                values.push_back(std::numeric_limits<Number>::quiet_NaN());
                continue;
            }
        }
        Number value{};
        const char* const last = text.data() + text.size();
        const std::from_chars_result parsed = std::from_chars(text.data(), last, value);
        if (absent || parsed.ec != std::errc{} || parsed.ptr != last) {
            const std::string where = file_ + ":" + std::to_string(row.line) + ": column " +
                                      std::to_string(column + 1) + " (" + header_[column] + "): ";
            const std::string cell = text.empty() ? std::string("empty cell") : in_quotes(text);
            if (absent && std::is_floating_point_v<Number>)
                throw Error(kBadInput, where + cell +
                                           ", a missing value: --missing nan passes it as NaN, --missing skip "
                                           "drops its bar");
            if (absent)
                throw Error(kBadInput, where + cell + ", a missing value: " + expected +
                                           " has no NaN; --missing skip drops its bar");
            if (parsed.ec == std::errc::result_out_of_range)
                throw Error(kBadInput, where + in_quotes(text) + " is out of the range of " + type);
            throw Error(kBadInput, where + in_quotes(text) + " is not " + expected);
        }
        values.push_back(value);
    }
    return values;
}

std::vector<double> BarFile::doubles(std::size_t column, Missing missing) const
{
    return numbers<double>(column, missing, "a number", "a double");
}

std::vector<int> BarFile::ints(std::size_t column) const
{
    return numbers<int>(column, Missing::error, "a whole number", "an int");
}

std::string format_double(double value)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string csv_cell(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string cell = "\"";
    for (const char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + '"';
}

}  // namespace kq::host
