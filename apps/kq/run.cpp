#include "run.h"

#include <fstream>
#include <iostream>

#include "batch.h"
#include "output.h"
#include "threads.h"

namespace kq::host {

namespace {

namespace fs = std::filesystem;

// Whether the output was written; refusals are reported here.
ExitStatus run_one(const std::vector<Request>& requests, const Settings& settings, bool& written)
{
    const std::string& input = settings.files.front();
    if (settings.output) {
        if (same_file(input, *settings.output))
            throw Error(kBadInput, input + ": its output " + *settings.output + " would overwrite it");
        if (settings.skip_existing && up_to_date(input, *settings.output)) {
            std::cerr << "kq: " << input << ": skipped, " << *settings.output << " is newer and complete\n";
            written = true;
            return kSuccess;
        }
    }
    const unsigned jobs = settings.jobs > 0 ? settings.jobs : processor_count();
    const BarFile bars = BarFile::read(input, settings.dialect);
    const Prepared prepared = prepare(bars, requests, settings.reading, jobs);
    const std::vector<Outcome> outcomes = call_each(requests, prepared, jobs);

    bool refused = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].refusal) continue;
        refused = true;
        std::cerr << "kq: " << refusal_text(requests[i], outcomes[i], bars, prepared) << '\n';
    }
    if (refused && !settings.keep_computed) return kCallFailed;

    const Table table{bars, prepared, requests, outcomes, settings.raw, settings.every_column};
    if (settings.output) {
        AtomicFile file(*settings.output);
        write_csv(table, file, jobs);
        file.commit();
    }
    else {
        StandardOutput out;
        write_csv(table, out, jobs);
        out.flush();
    }
    written = true;
    return refused ? kCallFailed : kSuccess;
}

}  // namespace

std::string refusal_text(const Request& request, const Outcome& outcome, const BarFile& bars, const Prepared& prepared)
{
    std::string text = std::string(request.indicator->export_name) + " failed: " + *outcome.refusal;
    if (outcome.failing_bar)
        text += " (the first window refused ends at " + bar_name(bars, prepared, *outcome.failing_bar) + ")";
    return text;
}

bool up_to_date(const std::string& input, const fs::path& output)
{
    std::error_code unknown;
    if (!fs::is_regular_file(output, unknown) || fs::file_size(output, unknown) == 0 || unknown) return false;
    const fs::file_time_type input_time = fs::last_write_time(input, unknown);
    if (unknown) return false;
    const fs::file_time_type output_time = fs::last_write_time(output, unknown);
    if (unknown || output_time <= input_time) return false;
    // A CSV that kq wrote ends its last row.
    std::ifstream file(output, std::ios::binary);
    file.seekg(-1, std::ios::end);
    char last = 0;
    return file.get(last) && last == '\n';
}

bool same_file(const std::string& input, const fs::path& output)
{
    std::error_code unknown;
    return input != "-" && fs::equivalent(input, output, unknown);
}

ExitStatus run(const std::vector<Request>& requests, const Settings& settings)
{
    if (settings.output_dir) return run_batch(requests, settings);
    if (settings.files.size() != 1) throw Error(kBadInput, "several files need --output-dir DIR to write into");
    bool written = false;
    try {
        const ExitStatus status = run_one(requests, settings, written);
        if (!written && settings.output) std::cerr << "kq: " << *settings.output << " was not written\n";
        return status;
    }
    catch (const Error& e) {
        if (!settings.output) throw;
        throw Error(e.status, std::string(e.what()) + "\nkq: " + *settings.output + " was not written");
    }
}

}  // namespace kq::host
