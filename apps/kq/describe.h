// kq's words for what the indicator table holds: the options that choose an
// indicator's inputs, its parameters' help with their ranges, and `kq list`.
#ifndef KQ_APPS_KQ_DESCRIBE_H
#define KQ_APPS_KQ_DESCRIBE_H

#include <optional>
#include <ostream>
#include <string>

#include "api/indicator_table.h"

namespace kq::host {

// The option that chooses an input's column: --column for an indicator's
// series, none for an input read from the column of its own name (high,
// low, close), --NAME-column for the others (--third-column, --cycles-column).
std::optional<std::string> column_option(const api::Input& input);

// For an int series: the option giving every bar one value, as the table
// names that value (--cycle for cycles).
std::string constant_option(const api::Input& input);

// The help of those options.
std::string column_help(const api::Input& input);
std::string constant_help(const api::Input& input);

// "1 to rows-1", "0 to levels", "1 to 16", "at least 5".
std::string range_text(const api::Parameter& parameter);

// The help of a parameter's option: what it means, then its range.
std::string parameter_help(const api::Parameter& parameter);

// Every indicator with its inputs and parameters' defaults.
void list_indicators(std::ostream& out);

}  // namespace kq::host

#endif
