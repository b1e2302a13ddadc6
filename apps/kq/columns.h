// One file's columns, read and converted before any indicator is called, and
// where each request finds its inputs among them.
#ifndef KQ_APPS_KQ_COLUMNS_H
#define KQ_APPS_KQ_COLUMNS_H

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "csv.h"
#include "request.h"

namespace kq::host {

struct Prepared {
    int size = 0;
    std::vector<std::size_t> carried;  // the date and time columns, in the file's order
    std::map<std::size_t, std::vector<double>> reals;
    std::map<std::size_t, std::vector<int>> integers;
    // One per request, one per input: the column it reads, or none for a
    // constant.
    std::vector<std::vector<std::optional<std::size_t>>> sources;
};

// Throws Error(kBadInput) for a missing column or a bad cell. With
// Missing::skip, first drops every bar with a missing value in a column that
// some request reads.
Prepared prepare(BarFile& bars, const std::vector<Request>& requests, Missing missing);

}  // namespace kq::host

#endif
