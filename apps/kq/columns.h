// One file's columns, read and converted before any indicator is called, and
// where each request finds its inputs among them.
#ifndef KQ_APPS_KQ_COLUMNS_H
#define KQ_APPS_KQ_COLUMNS_H

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "request.h"

namespace kq::host {

// How the bars are read from the file, whatever the indicators.
struct Reading {
    Missing missing = Missing::error;
    bool reverse = false;  // the file runs newest first
    // high, low, close, open, volume: the column (name or number) that holds it.
    std::map<std::string, std::string> columns;
};

struct Prepared {
    int size = 0;
    std::vector<std::size_t> rows;     // where each bar's record starts in the file, oldest first
    std::vector<std::size_t> carried;  // the date and time columns, in the file's order
    std::optional<std::size_t> date;   // the one that names a bar
    // Only the columns some request reads.
    std::map<std::size_t, std::vector<double>> reals;
    std::map<std::size_t, std::vector<int>> integers;
    // One per request, one per input: the column it reads, or none for a
    // constant.
    std::vector<std::vector<std::optional<std::size_t>>> sources;
};

// Reads every record once, converting only the cells of the columns read;
// a file without quotes in pieces on up to `jobs` threads.
// Throws Error(kBadInput) for a ragged row, a missing column, a bad cell, or
// rows that run newest first unless `reading.reverse`. With Missing::skip,
// drops every bar with a missing value in a column that some request reads.
Prepared prepare(const BarFile& bars, const std::vector<Request>& requests, const Reading& reading, unsigned jobs = 1);

// How a message names bar `row`: its date, if the file has one, and its line.
std::string bar_name(const BarFile& bars, const Prepared& prepared, std::size_t row);

}  // namespace kq::host

#endif
