// What one command asks of one indicator: where each of its inputs comes
// from and the values of its parameters. Everything starts from the
// indicator table's defaults.
#ifndef KQ_APPS_KQ_REQUEST_H
#define KQ_APPS_KQ_REQUEST_H

#include <optional>
#include <string>
#include <vector>

#include "api/indicator_table.h"

namespace kq::host {

// One input of a call: a column of the file, or for an int series without a
// column, one value for every bar.
struct Source {
    std::optional<std::string> column;
    int constant = 0;  // without a column
};

struct Request {
    const api::Indicator* indicator;
    std::vector<Source> inputs;   // as the indicator's inputs list them
    std::vector<int> parameters;  // as the indicator's parameters list them
};

// The request that `kq all` makes of an indicator.
Request default_request(const api::Indicator& indicator);

}  // namespace kq::host

#endif
