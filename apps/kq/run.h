// One run of kq: read the bars of each file, call the chosen indicators,
// write the CSV.
#ifndef KQ_TOOLS_KQ_RUN_H
#define KQ_TOOLS_KQ_RUN_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calls.h"
#include "columns.h"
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
    bool every_column = false;              // the file's own columns all carried to the output
    bool skip_existing = false;             // an output already complete and newer than its input is kept
    Dialect dialect;
    Reading reading;
    unsigned jobs = 0;  // threads at once, over files and within one; 0: one per processor
};

// Without keep_computed nothing is written for a file unless every call
// succeeds. Each refusal is reported on standard error; with output_dir so is
// each bad file, and a summary. Returns kCallFailed when a call was refused,
// and with output_dir kBadInput when a file could not be read or written;
// otherwise throws Error.
ExitStatus run(const std::vector<Request>& requests, const Settings& settings);

// What one file's run says of a refusal, after "kq: ".
std::string refusal_text(const Request& request, const Outcome& outcome, const BarFile& bars, const Prepared& prepared);

// An output that a finished earlier run wrote after its input last changed.
bool up_to_date(const std::string& input, const std::filesystem::path& output);

// The input itself, under this or another name.
bool same_file(const std::string& input, const std::filesystem::path& output);

}  // namespace kq::host

#endif
