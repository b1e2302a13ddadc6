// One run of kq: read the bars of each file, call the chosen indicators,
// write the CSV.
#ifndef KQ_TOOLS_KQ_RUN_H
#define KQ_TOOLS_KQ_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "error.h"
#include "request.h"

namespace kq::host {

struct Settings {
    std::vector<std::string> files;         // "-" is standard input
    std::optional<std::string> output;      // one file only; standard output when absent
    std::optional<std::string> output_dir;  // one CSV per input, named as the input
    bool raw = false;                       // NO_VALUE printed as a number instead of an empty cell
    bool keep_computed = false;             // a refusal empties its own column only, instead of the whole output
    Missing missing = Missing::error;
    unsigned jobs = 0;  // files at once with output_dir; 0: one per processor
};

// Without keep_computed nothing is written for a file unless every call
// succeeds. Each refusal is reported on standard error; with output_dir so is
// each bad file, and a summary. Returns kCallFailed when a call was refused,
// and with output_dir kBadInput when a file could not be read or written;
// otherwise throws Error.
ExitStatus run(const std::vector<Request>& requests, const Settings& settings);

}  // namespace kq::host

#endif
