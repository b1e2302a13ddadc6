// The input file: CSV with a header row, columns found by name or number,
// every row as wide as the header. The file is held as one block of text and
// its cells are views into it, so that a bar costs its bytes and little more;
// a fault is reported where it is, by file, line and column.
#ifndef KQ_TOOLS_KQ_CSV_H
#define KQ_TOOLS_KQ_CSV_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::host {

// What becomes of a cell that holds one of the tokens of a missing value
// (empty, null, NaN, NA, N/A, -; ASCII case ignored).
enum class Missing {
    error,  // the file is refused, as for any cell that is not a number
    nan,    // the bar keeps NaN there
    skip,   // the bar is dropped from input and output
};

bool is_missing(std::string_view cell);

struct Dialect {
    char delimiter = 0;  // 0: the one of , ; and tab the header uses most (a comma when none)
    char decimal = '.';  // '.' or ','
};

// One field of a record as the file holds it.
struct Field {
    std::string_view text;  // unquoted: without surrounding blanks; quoted: between the quotes
    bool quoted = false;
    bool doubled_quote = false;  // text still holds "" for each "
    // The cell's value; built in `scratch` when a doubled quote must go.
    std::string_view value(std::string& scratch) const;
};

class BarFile {
public:
    // "-" reads standard input. Throws Error(kBadInput) for a file that
    // cannot be read, is empty, or is not text kq reads (UTF-16, lines ended
    // by CR alone).
    static BarFile read(const std::string& path, Dialect dialect);

    // The name that messages give the file.
    const std::string& file() const { return file_; }
    char delimiter() const { return delimiter_; }
    char decimal() const { return decimal_; }

    std::size_t columns() const { return header_.size(); }
    const std::string& name(std::size_t column) const { return header_[column]; }

    // The column whose header matches, ignoring ASCII case; nothing when
    // there is none, an error when there are several.
    std::optional<std::size_t> find(std::string_view name) const;
    // As find, then a number from 1 to columns(); otherwise an error.
    std::size_t column(std::string_view name_or_number) const;

    // Where the records after the header start, and the line they start on.
    std::size_t body() const { return body_; }
    std::size_t body_line() const { return body_line_; }
    std::size_t size() const { return text_.size(); }
    std::string_view text() const { return text_; }

    // Splits the record at `offset` into `fields` and returns the offset of
    // the next one; `line` counts the line breaks passed. Throws
    // Error(kBadInput) for an unclosed quote or text after a closing one.
    std::size_t split(std::size_t offset, std::vector<Field>& fields, std::size_t& line) const;
    // The same for a record already read once without fault.
    std::size_t split(std::size_t offset, std::vector<Field>& fields) const;

    // The line a record at `offset` starts on.
    std::size_t line_of(std::size_t offset) const;

private:
    std::string file_;
    std::string text_;
    char delimiter_ = ',';
    char decimal_ = '.';
    std::vector<std::string> header_;
    std::size_t body_ = 0;
    std::size_t body_line_ = 2;
    std::size_t bom_ = 0;
};

// A cell or a name as a message quotes it: in double quotes, control bytes
// escaped, cut to a readable length with its full size said.
std::string quoted_for_message(std::string_view text);

// Output cells.
std::string format_double(double value);      // shortest text that reads back to the same double
std::string csv_cell(std::string_view text);  // quoted when it would otherwise break the row

}  // namespace kq::host

#endif
