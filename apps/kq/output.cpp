#include "output.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <utility>

#include "core/no_value.h"
#include "error.h"

namespace kq::host {

std::string csv_text(const BarFile& bars, const Prepared& prepared, const std::vector<Request>& requests,
                     const std::vector<Outcome>& outcomes, bool raw)
{
    std::map<std::size_t, bool> inputs;  // column -> holds ints; a column read both ways prints as doubles
    for (const auto& [column, values] : prepared.reals) inputs.emplace(column, false);
    for (const auto& [column, values] : prepared.integers) inputs.emplace(column, true);

    std::string text;
    const auto cell = [&text](bool first, const std::string& value) {
        if (!first) text += ',';
        text += value;
    };
    bool first = true;
    for (const std::size_t column : prepared.carried) cell(std::exchange(first, false), csv_cell(bars.name(column)));
    for (const auto& [column, integers] : inputs) cell(std::exchange(first, false), csv_cell(bars.name(column)));
    for (const Request& request : requests)
        cell(std::exchange(first, false), std::string(request.indicator->export_name));
    text += '\n';
    for (std::size_t row = 0; row < bars.rows(); ++row) {
        first = true;
        for (const std::size_t column : prepared.carried)
            cell(std::exchange(first, false), csv_cell(bars.cell(row, column)));
        for (const auto& [column, integers] : inputs)
            cell(std::exchange(first, false), integers ? std::to_string(prepared.integers.at(column)[row])
                                                       : format_double(prepared.reals.at(column)[row]));
        for (const Outcome& outcome : outcomes) {
            if (outcome.refusal) {
                cell(std::exchange(first, false), std::string());
                continue;
            }
            const double value = outcome.out[row];
            const bool warm_up = std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(NO_VALUE);
            cell(std::exchange(first, false), warm_up && !raw ? std::string() : format_double(value));
        }
        text += '\n';
    }
    return text;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw Error(kBadInput, "cannot write " + path);
}

}  // namespace kq::host
