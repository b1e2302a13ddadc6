#include "columns.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "error.h"

namespace kq::host {

namespace {

// Columns carried to the output ahead of the inputs, as the file has them.
constexpr std::string_view kCarriedColumns[] = {"date", "datetime", "time", "timestamp"};

}  // namespace

Prepared prepare(BarFile& bars, const std::vector<Request>& requests, Missing missing)
{
    if (missing == Missing::skip) {
        std::vector<std::size_t> read;
        for (const Request& request : requests)
            for (const Source& source : request.inputs)
                if (source.column) read.push_back(bars.column(*source.column));
        bars.drop_rows_missing(read);
        if (bars.rows() == 0) throw Error(kBadInput, bars.file() + ": every row has a missing value (--missing skip)");
    }
    if (bars.rows() > static_cast<std::size_t>(INT_MAX))
        throw Error(kBadInput, bars.file() + ": more rows than an int can count");

    Prepared prepared;
    prepared.size = static_cast<int>(bars.rows());
    for (const Request& request : requests) {
        std::vector<std::optional<std::size_t>>& sources = prepared.sources.emplace_back();
        for (std::size_t i = 0; i < request.inputs.size(); ++i) {
            const Source& source = request.inputs[i];
            const api::Input& input = request.indicator->inputs[i];
            if (!source.column) {
                if (input.element == api::Element::real)
                    throw Error(kBadInput, std::string(request.indicator->export_name) + " has no column for its " +
                                               std::string(input.name) + " input");
                sources.emplace_back();
                continue;
            }
            const std::size_t column = bars.column(*source.column);
            if (input.element == api::Element::real) {
                if (!prepared.reals.contains(column)) prepared.reals.emplace(column, bars.doubles(column, missing));
            }
            else if (!prepared.integers.contains(column)) {
                prepared.integers.emplace(column, bars.ints(column));
            }
            sources.push_back(column);
        }
    }
    for (const std::string_view name : kCarriedColumns)
        if (const std::optional<std::size_t> column = bars.find(name)) prepared.carried.push_back(*column);
    std::sort(prepared.carried.begin(), prepared.carried.end());
    return prepared;
}

}  // namespace kq::host
