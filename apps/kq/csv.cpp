/*
 * Loads a whole CSV file into memory and cuts it into records on demand. BarFile::read rejects
 * encodings and line ends it cannot handle, settles the delimiter and takes the header; callers
 * then walk the body by giving split() the offset it last returned. Fields are views into the
 * loaded text, so they must not outlive the BarFile. Header names and missing-value tokens are
 * compared through same_name, and the quoting helpers keep odd bytes readable in messages.
 */
#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "error.h"

namespace kq::host {

namespace {

// Leaves out the carriage return, which split() deals with itself.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores case for the letters A to Z only; all other bytes, those of UTF-8 letters included, must
// be equal.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

constexpr const char* kStandardInput = "<stdin>";
// How much of a cell or name a message shows before cutting it off.
constexpr std::size_t kShownBytes = 48;

std::string system_reason() { return std::strerror(errno); }

void read_stream(std::FILE* stream, const std::string& file, std::string& text)
{
    char chunk[1 << 16];
    for (;;) {
        // A short read means either the end of the file or an error; the ferror test after the
        // loop tells them apart.
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        text.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(stream)) throw Error(kBadInput, file + ": cannot read: " + system_reason());
}

// The file in one block: one read of its known size where it has one.
std::string read_whole(const std::string& path, const std::string& file)
{
    std::string text;
    if (path == "-") {
        read_stream(stdin, file, text);
        return text;
    }
    std::error_code ignored;
    // Asked beforehand because on some systems fopen succeeds on a directory and only the reading
    // fails.
    if (std::filesystem::is_directory(path, ignored)) throw Error(kBadInput, file + ": is a directory, not a CSV file");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) throw Error(kBadInput, file + ": cannot open: " + system_reason());
    // The size only serves to reserve memory. The reading goes on to the actual end, so an unknown
    // or outdated size does no harm.
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > 0) text.reserve(static_cast<std::size_t>(size) + 1);
    try {
        read_stream(stream, file, text);
    }
    catch (...) {
        // Closes the file before the error goes on to the caller.
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return text;
}

// Text that kq cannot read as CSV, recognised by name rather than reported
// as a header of strange columns.
void refuse_unreadable(const std::string& file, std::string_view text)
{
    // Without a byte order mark, a zero byte beside the first character gives UTF-16 away: an
    // ASCII letter is stored there as the letter and a zero, in either order.
    if (text.starts_with("\xFF\xFE") || (text.size() >= 2 && text[0] != '\0' && text[1] == '\0'))
        throw Error(kBadInput,
                    file + ": the file is UTF-16 (little-endian); kq reads UTF-8 or ASCII: save it as UTF-8");
    if (text.starts_with("\xFE\xFF") || (text.size() >= 2 && text[0] == '\0' && text[1] != '\0'))
        throw Error(kBadInput, file + ": the file is UTF-16 (big-endian); kq reads UTF-8 or ASCII: save it as UTF-8");
    // The first line break tells: a CR that no LF follows.
    const std::size_t cr = text.substr(0, text.find('\n')).find('\r');
    // "a,b\r\n" passes, as its CR is followed by LF; "a,b\r1,2\r" is refused, since the CR is
    // followed by "1".
    if (cr != std::string_view::npos && (cr + 1 == text.size() || text[cr + 1] != '\n'))
        throw Error(kBadInput, file + ": its lines end in a carriage return alone (CR, as old Mac files do); kq "
                                      "reads lines ended by LF or CRLF");
}

// The candidate the header's first line holds most of, outside quotes.
char detect_delimiter(std::string_view text)
{
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote flips the state twice and so changes nothing. In "a,b";c only the
        // semicolon counts, and a line break inside quotes does not end the header.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        commas += c == ',' ? 1 : 0;
        semicolons += c == ';' ? 1 : 0;
        tabs += c == '\t' ? 1 : 0;
    }
    // Comma wins any tie that it is part of, and semicolon wins over tab when those two are level.
    if (semicolons > commas && semicolons >= tabs) return ';';
    if (tabs > commas && tabs > semicolons) return '\t';
    return ',';
}

std::string escaped(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, kShownBytes)) {
        // As a plain char, bytes from 0x80 up could be negative and pass for control characters;
        // unsigned, they are shown unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (byte < 0x20 || byte == 0x7F) {
            const char digits[] = "0123456789abcdef";
            // Two hexadecimal digits, high half first: byte 0x1B becomes \x1b.
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
        else
            shown += c;
    }
    if (text.size() > kShownBytes) shown += "...";
    return shown;
}

}  // namespace

// The whole cell must match, in any case: "NaN" and "-" are missing values, "-5" is not.
constexpr std::string_view kMissingTokens[] = {"", "null", "nan", "na", "n/a", "-"};

bool is_missing(std::string_view cell)
{
    for (const std::string_view token : kMissingTokens)
        if (same_name(cell, token)) return true;
    return false;
}

std::string quoted_for_message(std::string_view text)
{
    std::string shown(1, '"');
    shown += escaped(text);
    shown += '"';
    // A text of 60 bytes shows its first 48, then "..." and "(60 bytes)".
    if (text.size() > kShownBytes) shown += " (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

// The result is a view of the file's text or of scratch, so it holds only until scratch is used
// again.
std::string_view Field::value(std::string& scratch) const
{
    if (!doubled_quote) return text;
    scratch.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        scratch += text[i];
        // split() accepts quotes inside a quoted field only in pairs, so the byte after each one
        // is its twin and is passed over: a""b becomes a"b.
        if (text[i] == '"') ++i;
    }
    return scratch;
}

BarFile BarFile::read(const std::string& path, Dialect dialect)
{
    BarFile bars;
    bars.file_ = path == "-" ? kStandardInput : path;
    bars.text_ = read_whole(path, bars.file_);
    const std::string_view text = bars.text_;
    refuse_unreadable(bars.file_, text);
    // The mark is skipped, as it would otherwise become part of the first column's name.
    if (text.starts_with("\xEF\xBB\xBF")) bars.bom_ = 3;  // a UTF-8 byte order mark
    bars.delimiter_ = dialect.delimiter != 0 ? dialect.delimiter : detect_delimiter(text.substr(bars.bom_));
    bars.decimal_ = dialect.decimal;

    // Blank lines before the header hold nothing.
    std::vector<Field> fields;
    std::size_t line = 1;
    std::size_t offset = bars.bom_;
    while (offset < text.size()) {
        const std::size_t next = bars.split(offset, fields, line);
        const bool blank = fields.size() == 1 && fields[0].text.empty() && !fields[0].quoted;
        offset = next;
        if (blank) continue;
        std::string scratch;
        for (const Field& field : fields) bars.header_.emplace_back(field.value(scratch));
        // split() has already moved past the header, so these give the first record's offset and
        // line even after blank lines or a header that spans several.
        bars.body_ = offset;
        bars.body_line_ = line;
        return bars;
    }
    throw Error(kBadInput,
                bars.file_ + ": the file is empty; expected a header row such as date,open,high,low,close,volume");
}

// RFC 4180 records: fields separated by the delimiter, rows by LF or CRLF, a
// field in double quotes may hold delimiters, line breaks and doubled quotes.
// Unquoted fields lose surrounding blanks.
std::size_t BarFile::split(std::size_t offset, std::vector<Field>& fields, std::size_t& line) const
{
    const std::string_view text = text_;
    const std::size_t end = text.size();
    const char delimiter = delimiter_;
    // An unclosed quote is noticed only at the end of the text, so the message names the line on
    // which its record began.
    const std::size_t record_line = line;
    fields.clear();
    std::size_t i = offset;
    for (;;) {
        Field field;
        // A quote opens a quoted field only as its very first byte; anywhere later, even after a
        // blank, it is ordinary text.
        if (i < end && text[i] == '"') {
            field.quoted = true;
            const std::size_t start = ++i;
            for (;; ++i) {
                if (i == end)
                    throw Error(kBadInput,
                                file_ + ":" + std::to_string(record_line) + ": a quoted field is not closed");
                if (text[i] == '"') {
                    if (i + 1 < end && text[i + 1] == '"') {
                        field.doubled_quote = true;
                        ++i;
                        continue;
                    }
                    break;
                }
                // Line breaks inside quotes belong to the field, but still count as lines of the
                // file.
                if (text[i] == '\n') ++line;
            }
            // Leaves out the outer quotes but keeps inner blanks and doubled quotes, which
            // Field::value() reduces later.
            field.text = text.substr(start, i - start);
            // Blanks and a CR may follow the closing quote. The delimiter is tested first, because
            // a tab can be both blank and delimiter.
            ++i;
            while (i < end && text[i] != delimiter && (is_blank(text[i]) || text[i] == '\r')) ++i;
            if (i < end && text[i] != delimiter && text[i] != '\n')
                throw Error(kBadInput,
                            file_ + ":" + std::to_string(line) + ": text after the closing quote of a field");
        }
        else {
            const std::size_t start = i;
            while (i < end && text[i] != delimiter && text[i] != '\n') ++i;
            std::string_view raw = text.substr(start, i - start);
            // Removes the CR of a CRLF before trimming, which would stop at it and leave the
            // blanks in front.
            if (!raw.empty() && raw.back() == '\r' && (i == end || text[i] == '\n')) raw.remove_suffix(1);
            field.text = trimmed(raw);
        }
        fields.push_back(field);
        if (i < end && text[i] == delimiter) {
            // Going round again makes a field even when nothing follows, so "a,b," has three
            // fields.
            ++i;
            continue;
        }
        // The last record may lack a line break; line then stays put and the end of the text is
        // returned.
        if (i < end) {  // the line break that ends the record
            ++i;
            ++line;
        }
        return i;
    }
}

std::size_t BarFile::split(std::size_t offset, std::vector<Field>& fields) const
{
    // The count starts at 0 and is dropped, so this form suits records that have been split before
    // and are known to be well formed.
    std::size_t line = 0;
    return split(offset, fields, line);
}

std::size_t BarFile::line_of(std::size_t offset) const
{
    // Counts from the start of the text on every call, so the cost grows with the offset; it is
    // meant for messages, not for each row.
    return 1 + static_cast<std::size_t>(
                   std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::optional<std::size_t> BarFile::find(std::string_view name) const
{
    std::optional<std::size_t> found;
    for (std::size_t c = 0; c < header_.size(); ++c) {
        if (!same_name(header_[c], name)) continue;
        // The search goes on after a match, so that a name borne by two columns is an error rather
        // than a silent choice of the first.
        if (found)
            throw Error(kBadInput, file_ + ":1: columns " + std::to_string(*found + 1) + " and " +
                                       std::to_string(c + 1) + " are both named " + quoted_for_message(name));
        found = c;
    }
    return found;
}

std::size_t BarFile::column(std::string_view name) const
{
    // A header name comes before a number: if a column is called "3", that name finds it and not
    // the third column.
    if (const std::optional<std::size_t> found = find(name)) return *found;
    std::size_t number = 0;
    const std::from_chars_result parsed = std::from_chars(name.data(), name.data() + name.size(), number);
    if (!name.empty() && name.front() != '-' && name.front() != '+' && parsed.ec == std::errc{} &&
        parsed.ptr == name.data() + name.size()) {
        // Numbers count from 1, so "1" gives index 0 and "0" is refused. A number too large for
        // size_t fails to parse and is reported below as an unknown name.
        if (number >= 1 && number <= header_.size()) return number - 1;
        throw Error(kBadInput, file_ + ":1: no column " + std::string(name) + ": the header has " +
                                   std::to_string(header_.size()) + (header_.size() == 1 ? " column" : " columns"));
    }
    std::string names;
    for (const std::string& header_name : header_) {
        if (!names.empty()) names += ',';
        names += escaped(header_name);
    }
    throw Error(kBadInput, file_ + ":1: no column " + quoted_for_message(name) + " in the header (" + names + ")");
}

std::string format_double(double value)
{
    char text[32];
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // whatever the locale: 0.1 is written as 0.1.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string csv_cell(std::string_view text)
{
    // Only text with a comma, a quote or a line break needs quoting; a"b becomes "a""b", which
    // split() and Field::value() turn back into a"b.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string cell = "\"";
    for (const char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + '"';
}

}  // namespace kq::host
