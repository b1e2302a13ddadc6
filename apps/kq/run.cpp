#include "run.h"

#include <iostream>

#include "batch.h"
#include "calls.h"
#include "columns.h"
#include "output.h"

namespace kq::host {

namespace {

ExitStatus run_one(const std::vector<Request>& requests, const Settings& settings)
{
    BarFile bars = BarFile::read(settings.files.front());
    const Prepared prepared = prepare(bars, requests, settings.missing);
    const std::vector<Outcome> outcomes = call_each(requests, prepared);

    bool refused = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].refusal) continue;
        refused = true;
        std::cerr << "kq: " << requests[i].indicator->export_name << " failed: " << *outcomes[i].refusal << '\n';
    }
    if (refused && !settings.keep_computed) return kCallFailed;

    const std::string text = csv_text(bars, prepared, requests, outcomes, settings.raw);
    if (settings.output) {
        write_file(*settings.output, text);
    }
    else {
        std::cout << text << std::flush;
        if (!std::cout) throw Error(kBadInput, "cannot write to standard output");
    }
    return refused ? kCallFailed : kSuccess;
}

}  // namespace

ExitStatus run(const std::vector<Request>& requests, const Settings& settings)
{
    if (settings.output_dir) return run_batch(requests, settings);
    if (settings.files.size() != 1) throw Error(kBadInput, "several files need --output-dir DIR to write into");
    return run_one(requests, settings);
}

}  // namespace kq::host
