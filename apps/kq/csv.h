// The input file: CSV with a header row, columns found by name, every row as
// wide as the header. Cells are kept as text until a column is asked for, so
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

class BarFile {
public:
    // "-" reads standard input. Throws Error(kBadInput) for a file that
    // cannot be read, is empty, has no data row, a ragged row or an unclosed
    // quote.
    static BarFile read(const std::string& file);

    // The name that messages give the file.
    const std::string& file() const { return file_; }

    std::size_t rows() const { return rows_.size(); }
    const std::string& name(std::size_t column) const { return header_[column]; }
    const std::string& cell(std::size_t row, std::size_t column) const { return rows_[row].cells[column]; }

    // The column whose header matches, ignoring ASCII case; nothing when
    // there is none, an error when there are several.
    std::optional<std::size_t> find(std::string_view name) const;
    // As find, but a missing column is an error.
    std::size_t column(std::string_view name) const;

    // Drops every row that has a missing value in one of the columns.
    void drop_rows_missing(const std::vector<std::size_t>& columns);

    // Every cell of the column read exactly (the nearest double, as any
    // correct parser gives); throws at the first cell that is not a number,
    // or is missing unless `missing` is Missing::nan (ints have no NaN).
    std::vector<double> doubles(std::size_t column, Missing missing) const;
    std::vector<int> ints(std::size_t column) const;

private:
    struct Row {
        std::size_t line;  // where the row starts, for messages
        std::vector<std::string> cells;
    };
    template <class Number>
    std::vector<Number> numbers(std::size_t column, Missing missing, const char* expected, const char* type) const;

    std::string file_;
    std::vector<std::string> header_;
    std::vector<Row> rows_;
};

// Output cells.
std::string format_double(double value);      // shortest text that reads back to the same double
std::string csv_cell(std::string_view text);  // quoted when it would otherwise break the row

}  // namespace kq::host

#endif
