// One run of kq: read the bars, call the chosen exports, write the CSV.
#ifndef KQ_TOOLS_KQ_RUN_H
#define KQ_TOOLS_KQ_RUN_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "indicators.h"

namespace kq::host {

// The columns behind an export's selectable inputs.
struct Columns {
    std::string series{kDefaultColumn};
    std::string third{kDefaultThirdColumn};
    std::optional<std::string> cycles;  // per-bar cycles; without it every bar gets `cycle`
    int cycle = kDefaultCycle;
};

struct Request {
    const Export* target;
    Columns columns;
    std::vector<int> parameters;  // as the export's Indicator::parameters lists them
};

// The request that `kq all` makes of an export.
Request default_request(const Export& target);

struct Settings {
    std::string file;
    std::optional<std::string> output;  // standard output when absent
    std::optional<std::filesystem::path> library;
    bool raw = false;  // NO_VALUE printed as a number instead of an empty cell
};

// Nothing is written unless every call succeeds. Throws Error.
void run(const std::vector<Request>& requests, const Settings& settings);

}  // namespace kq::host

#endif
