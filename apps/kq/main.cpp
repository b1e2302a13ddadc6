// kq: the reference command line. Computes the kq_inds indicators over CSV
// files of daily bars with the library's own core, linked in; its commands
// and options are those of the indicator table.
#include <CLI/CLI.hpp>

#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "api/indicator_table.h"
#include "describe.h"
#include "error.h"
#include "request.h"
#include "run.h"

namespace kq::host {

namespace {

constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 bad command line or input file (with --output-dir: some file could not be read or "
    "written); 2 the library refused a call (its message is shown).";

constexpr const char* kOwnOptions =
    "kq's own options (--output, --output-dir, --jobs, --missing, --raw) may come before or after the command. ";

constexpr const char* kFilesHelp = "the CSV files of bars (- for standard input); several need --output-dir";

// The options one indicator command binds; kept at a fixed address.
struct Command {
    CLI::App* app;
    Request request;
    std::vector<std::string> files;
};

void add_input_options(CLI::App& app, const api::Input& input, Source& source)
{
    const std::optional<std::string> column = column_option(input);
    if (input.element == api::Element::real) {
        if (column)
            app.add_option(*column, *source.column, column_help(input))->type_name("NAME")->capture_default_str();
        return;
    }
    // One value for every bar is what an int series without a column gets.
    CLI::Option* constant = app.add_option(constant_option(input), source.constant, constant_help(input))
                                ->capture_default_str()
                                ->each([&source](const std::string&) { source.column.reset(); });
    app.add_option(*column, source.column, column_help(input))->type_name("NAME")->excludes(constant);
}

int run_command_line(int argc, char** argv)
{
    CLI::App app{"Computes the kq_inds indicators over CSV files of daily bars (a header row, columns found by name, "
                 "e.g. date,open,high,low,close,volume) and writes them as CSV. kq loads no library (there is no "
                 "--library): it computes with its own copy of the library's core, bit for bit what the exports "
                 "return.",
                 "kq"};
    app.set_version_flag("--version", "kq " KQ_INDS_VERSION);
    app.footer(kExitStatus);
    app.require_subcommand(1);
    app.fallthrough();

    Settings settings;
    std::string output;
    std::string output_dir;
    CLI::Option* output_option =
        app.add_option("-o,--output", output, "write the CSV to this file instead of standard output")
            ->type_name("FILE");
    app.add_option("--output-dir", output_dir,
                   "write one CSV per input file into DIR, under the input's file name; files run in parallel")
        ->type_name("DIR")
        ->excludes(output_option);
    app.add_option("-j,--jobs", settings.jobs, "with --output-dir, files computed at once (default: one per processor)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    const std::map<std::string, Missing> missing_modes{
        {"error", Missing::error}, {"nan", Missing::nan}, {"skip", Missing::skip}};
    std::string missing = "error";
    app.add_option("--missing", missing,
                   "a missing value (empty, null, NaN, NA, N/A, -): error stops, nan passes NaN to the library, skip "
                   "drops the bar")
        ->check(CLI::IsMember({"error", "nan", "skip"}))
        ->capture_default_str();
    app.add_flag("--raw", settings.raw, "print warm-up bars as the NO_VALUE number (3.4e+38) instead of empty cells");

    const std::string command_footer = std::string(kOwnOptions) + kExitStatus;
    CLI::App* list = app.add_subcommand("list", "list the indicators, their inputs and their parameters' defaults");
    std::vector<std::string> all_files;
    CLI::App* all = app.add_subcommand(
        "all", "compute every indicator with its defaults, one column each; a refused one leaves its column empty");
    all->footer(command_footer);
    all->add_option("FILE", all_files, kFilesHelp)->required()->type_name("");

    std::deque<Command> commands;
    for (const api::Indicator& indicator : api::indicators()) {
        Command& command = commands.emplace_back(Command{nullptr, default_request(indicator), {}});
        command.app = app.add_subcommand(std::string(indicator.command), std::string(indicator.summary));
        command.app->alias(std::string(indicator.export_name));
        command.app->footer(command_footer);
        command.app->add_option("FILE", command.files, kFilesHelp)->required()->type_name("");
        for (std::size_t i = 0; i < indicator.inputs.size(); ++i)
            add_input_options(*command.app, indicator.inputs[i], command.request.inputs[i]);
        for (std::size_t i = 0; i < indicator.parameters.size(); ++i)
            command.app
                ->add_option("--" + std::string(indicator.parameters[i].name), command.request.parameters[i],
                             parameter_help(indicator.parameters[i]))
                ->capture_default_str();
    }

    try {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kSuccess : kBadInput;
    }
    if (!output.empty()) settings.output = output;
    if (!output_dir.empty()) settings.output_dir = output_dir;
    settings.missing = missing_modes.at(missing);

    if (list->parsed()) {
        list_indicators(std::cout);
        return kSuccess;
    }
    std::vector<Request> requests;
    if (all->parsed()) {
        settings.files = all_files;
        settings.keep_computed = true;
        for (const api::Indicator& indicator : api::indicators()) requests.push_back(default_request(indicator));
    }
    for (const Command& command : commands) {
        if (!command.app->parsed()) continue;
        settings.files = command.files;
        requests.push_back(command.request);
    }
    return run(requests, settings);
}

}  // namespace

}  // namespace kq::host

int main(int argc, char** argv)
{
    try {
        return kq::host::run_command_line(argc, argv);
    }
    catch (const kq::host::Error& e) {
        std::cerr << "kq: " << e.what() << '\n';
        return e.status;
    }
    catch (const std::exception& e) {
        std::cerr << "kq: " << e.what() << '\n';
        return kq::host::kBadInput;
    }
}
