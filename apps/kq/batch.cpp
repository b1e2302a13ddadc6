/*
 * Computes several input files at the same time and writes each one's table under the output
 * directory. run_batch first settles an output path for every input, so a clash stops the batch
 * before a file is read. Worker threads then draw file numbers from a shared counter, run_file
 * turns each file into a FileReport, and Reporter takes the reports in as they finish. Reporter
 * holds a file's messages until the files before it have reported, so the text follows the command
 * line whatever order the threads finish in. finish comes last, because its totals cover only
 * reports already taken in.
 */
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "calls.h"
#include "columns.h"
#include "csv.h"
#include "output.h"
#include "progress.h"
#include "run.h"
#include "threads.h"

namespace kq::host {

namespace {

// What became of one input of a batch.
struct FileReport {
    // Set once the columns are ready, so these bars still count in the summary when the calls or
    // the writing fail later.
    std::size_t bars = 0;
    std::size_t refusals = 0;
    bool failed = false;  // not read, or not written
    bool written = false;
    bool skipped = false;
    std::vector<std::string> messages;
};

// Turns what goes wrong with this file into its report instead of letting the exception out, so
// the thread can go on to its next file.
FileReport run_file(const std::string& file, const std::filesystem::path& output, const std::vector<Request>& requests,
                    const Settings& settings, unsigned jobs)
{
    FileReport report;
    try {
        // Tested before anything is read or opened for writing, since the output would replace the
        // very data it is computed from.
        if (same_file(file, output))
            throw Error(kBadInput, file + ": its output " + output.string() + " would overwrite it");
        if (settings.skip_existing && up_to_date(file, output)) {
            report.skipped = true;
            return report;
        }
        const BarFile bars = BarFile::read(file, settings.dialect);
        const Prepared prepared = prepare(bars, requests, settings.reading, jobs);
        report.bars = prepared.rows.size();
        const std::vector<Outcome> outcomes = call_each(requests, prepared, jobs);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (!outcomes[i].refusal) continue;
            ++report.refusals;
            report.messages.push_back("kq: " + file + ": " + refusal_text(requests[i], outcomes[i], bars, prepared));
        }
        // One refusal holds back the whole table unless keep_computed is set; the file then counts
        // as not written, but not as failed.
        if (report.refusals == 0 || settings.keep_computed) {
            AtomicFile written(output.string());
            write_csv(Table{bars, prepared, requests, outcomes, settings.raw, settings.every_column}, written, jobs);
            // written is set only after the commit, so an exception in write_csv or in the commit
            // leaves it false and adds the message below.
            written.commit();
            report.written = true;
        }
    }
    catch (const Error& e) {
        report.failed = true;
        report.messages.push_back(std::string("kq: ") + e.what());
    }
    catch (const std::exception& e) {
        report.failed = true;
        report.messages.push_back("kq: " + file + ": " + e.what());
    }
    if (!report.written && !report.skipped) report.messages.push_back("kq: " + output.string() + " was not written");
    return report;
}

// Prints each file's messages in the order of the command line, as soon as
// the files before it are done, under the progress bar.
class Reporter {
public:
    explicit Reporter(std::size_t files) : reports_(files), progress_(files) {}

    void done(std::size_t file, FileReport report)
    {
        const std::lock_guard<Mutex> lock(mutex_);
        // Each file number must be reported once; the report moves in under the lock, which also
        // guards the totals and the terminal.
        reports_[file] = std::move(report);
        ++done_;
        progress_.clear();
        // Prints the unbroken run of finished files from printed_ on. If file 2 finishes first,
        // nothing prints; file 0 then prints alone, and file 1 releases both itself and file 2.
        for (; printed_ < reports_.size() && reports_[printed_]; ++printed_) {
            const FileReport& next = *reports_[printed_];
            for (const std::string& message : next.messages) std::cerr << message << '\n';
            bars_ += next.bars;
            refusals_ += next.refusals;
            failed_ += next.failed ? 1 : 0;
            written_ += next.written ? 1 : 0;
            skipped_ += next.skipped ? 1 : 0;
        }
        progress_.show(done_);
    }

    ExitStatus finish()
    {
        const std::lock_guard<Mutex> lock(mutex_);
        progress_.clear();
        std::cerr << "kq: " << reports_.size() << (reports_.size() == 1 ? " file, " : " files, ") << bars_ << " bars, "
                  << refusals_ << (refusals_ == 1 ? " refusal, " : " refusals, ") << failed_
                  << (failed_ == 1 ? " error; " : " errors; ") << written_ << " written, " << skipped_ << " skipped, "
                  << reports_.size() - written_ - skipped_ << " not written\n";
        // A file that could not be read or written outweighs a refusal, whatever their numbers.
        return failed_ > 0 ? kBadInput : refusals_ > 0 ? kCallFailed : kSuccess;
    }

private:
    Mutex mutex_;
    // Empty until that file is done, which is what stops the printing loop in done().
    std::vector<std::optional<FileReport>> reports_;
    ProgressBar progress_;
    std::size_t done_ = 0;
    // Files before this one have been printed and added to the totals below.
    std::size_t printed_ = 0;
    std::size_t bars_ = 0;
    std::size_t refusals_ = 0;
    std::size_t failed_ = 0;
    std::size_t written_ = 0;
    std::size_t skipped_ = 0;
};

// Each input's output, or an error for inputs that cannot be told apart there.
std::vector<std::filesystem::path> outputs_of(const std::vector<std::string>& files,
                                              const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> outputs;
    // Output name to the input that claimed it first; the pointers refer to elements of files,
    // which stays unchanged here.
    std::map<std::filesystem::path, const std::string*> writers;
    for (const std::string& file : files) {
        if (file == "-") throw Error(kBadInput, "standard input (-) has no file name to write under --output-dir");
        const std::filesystem::path name = std::filesystem::path(file).filename();
        if (name.empty()) throw Error(kBadInput, file + ": names no file");
        // emplace keeps an earlier claim and returns it, so a/x.csv and b/x.csv are both named in
        // the error.
        const auto [earlier, first] = writers.emplace(name, &file);
        if (!first)
            throw Error(kBadInput,
                        *earlier->second + " and " + file + " would both be written to " + (directory / name).string());
        outputs.push_back(directory / name);
    }
    return outputs;
}

}  // namespace

ExitStatus run_batch(const std::vector<Request>& requests, const Settings& settings)
{
    const std::filesystem::path directory = *settings.output_dir;
    // Done before the directory is created, so inputs that clash leave nothing behind on disk.
    const std::vector<std::filesystem::path> outputs = outputs_of(settings.files, directory);
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    if (failure) throw Error(kBadInput, "cannot create " + directory.string() + ": " + failure.message());

    Reporter reporter(settings.files.size());
    std::atomic<std::size_t> next{0};
    const unsigned jobs = settings.jobs > 0 ? settings.jobs : processor_count();
    const auto files_at_once = static_cast<unsigned>(std::min<std::size_t>(jobs, settings.files.size()));
    // Threads left over when there are fewer files than jobs go to each file's own work.
    const unsigned within = std::max(1u, jobs / files_at_once);
    run_on_threads(files_at_once, [&] {
        // The atomic increment gives each file number to one thread only, and a thread stops at
        // the first number past the end.
        for (std::size_t file = next++; file < settings.files.size(); file = next++)
            reporter.done(file, run_file(settings.files[file], outputs[file], requests, settings, within));
    });
    return reporter.finish();
}

}  // namespace kq::host
