// kq's CSV: the carried date and time columns, the inputs read in the file's
// order, then one column per request, named after its export.
#ifndef KQ_APPS_KQ_OUTPUT_H
#define KQ_APPS_KQ_OUTPUT_H

#include <string>
#include <vector>

#include "calls.h"
#include "columns.h"
#include "csv.h"
#include "request.h"

namespace kq::host {

// A refused request's column is left empty; a warm-up bar is an empty cell
// unless `raw`, which prints the NO_VALUE number.
std::string csv_text(const BarFile& bars, const Prepared& prepared, const std::vector<Request>& requests,
                     const std::vector<Outcome>& outcomes, bool raw);

// Throws Error(kBadInput) naming the path when it cannot be written.
void write_file(const std::string& path, const std::string& text);

}  // namespace kq::host

#endif
