// kq: the reference host. Computes the kq_inds indicators over a CSV file of
// daily bars by loading the library and calling its exports.
#include <CLI/CLI.hpp>

#include <deque>
#include <iostream>
#include <map>
#include <string>

#include "error.h"
#include "indicators.h"
#include "run.h"

namespace kq::host {

namespace {

constexpr const char* kFooter =
    "Exit status: 0 done; 1 bad command line, input file, library or symbol (with --output-dir: some file could not "
    "be read or written); 2 the library refused a call (its message from kq_inds.txt is shown).";

constexpr const char* kCommandFooter =
    "kq's own options (--library, --output, --output-dir, --jobs, --missing, --raw) may come before or after the "
    "command. Exit status: 0 done; 1 bad command line, input file, library or symbol (with --output-dir: some file "
    "could not be read or written); 2 the library refused a call (its message from kq_inds.txt is shown).";

constexpr const char* kFilesHelp = "the CSV files of bars (- for standard input); several need --output-dir";

// The options one indicator command binds; kept at a fixed address.
struct Command {
    CLI::App* app;
    Request request;
    std::vector<std::string> files;
};

std::string input_names(const Indicator& indicator)
{
    std::string names;
    for (const Input input : indicator.inputs) {
        if (!names.empty()) names += ", ";
        switch (input) {
        case Input::series:
            names += "--column " + std::string(kDefaultColumn);
            break;
        case Input::high:
            names += "high";
            break;
        case Input::low:
            names += "low";
            break;
        case Input::close:
            names += "close";
            break;
        case Input::third:
            names += "--third-column " + std::string(kDefaultThirdColumn);
            break;
        }
    }
    if (indicator.takes_cycles) names += ", --cycle " + std::to_string(kDefaultCycle) + " or --cycles-column NAME";
    return names;
}

void list_indicators()
{
    for (const Export& target : exports()) {
        const Indicator& indicator = *target.indicator;
        std::cout << target.name << " (kq " << indicator.command << "): " << indicator.summary << '\n';
        std::cout << "    inputs: " << input_names(indicator) << '\n';
        for (const Parameter& parameter : indicator.parameters) {
            const std::string option =
                "--" + std::string(parameter.name) + " " + std::to_string(parameter.default_value);
            std::cout << "    " << option << std::string(option.size() < 18 ? 18 - option.size() : 1, ' ')
                      << parameter.help << '\n';
        }
    }
    std::cout << "\nkq all FILE computes every one of them with these defaults. Warm-up bars are empty cells"
                 " (--raw prints the NO_VALUE number instead).\n";
}

bool takes(const Indicator& indicator, Input wanted)
{
    for (const Input input : indicator.inputs)
        if (input == wanted) return true;
    return false;
}

int run_command_line(int argc, char** argv)
{
    CLI::App app{"Computes the kq_inds indicators over CSV files of daily bars (a header row, columns found by name, "
                 "e.g. date,open,high,low,close,volume) and writes them as CSV, by loading the kq_inds library and "
                 "calling its exports as a charting host does.",
                 "kq"};
    app.set_version_flag("--version", "kq " KQ_INDS_VERSION);
    app.footer(kFooter);
    app.require_subcommand(1);
    app.fallthrough();

    Settings settings;
    std::string library;
    std::string output;
    std::string output_dir;
    app.add_option("--library", library, "the kq_inds library to load (default: the one beside kq)")->type_name("PATH");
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

    CLI::App* list = app.add_subcommand("list", "list the indicators, their inputs and their parameters' defaults");
    std::vector<std::string> all_files;
    CLI::App* all = app.add_subcommand(
        "all", "compute every indicator with its defaults, one column each; a refused one leaves its column empty");
    all->footer(kCommandFooter);
    all->add_option("FILE", all_files, kFilesHelp)->required()->type_name("");

    std::deque<Command> commands;
    for (const Export& target : exports()) {
        const Indicator& indicator = *target.indicator;
        Command& command = commands.emplace_back(Command{nullptr, default_request(target), {}});
        command.app = app.add_subcommand(std::string(indicator.command), std::string(indicator.summary));
        command.app->alias(std::string(target.name));
        command.app->footer(kCommandFooter);
        command.app->add_option("FILE", command.files, kFilesHelp)->required()->type_name("");
        Columns& columns = command.request.columns;
        if (takes(indicator, Input::series))
            command.app->add_option("--column", columns.series, "the column of the input series")
                ->type_name("NAME")
                ->capture_default_str();
        if (takes(indicator, Input::third))
            command.app->add_option("--third-column", columns.third, "the column of the third series")
                ->type_name("NAME")
                ->capture_default_str();
        if (indicator.takes_cycles) {
            CLI::Option* cycle =
                command.app->add_option("--cycle", columns.cycle, "one cycle length, in bars, for every bar")
                    ->capture_default_str();
            command.app->add_option("--cycles-column", columns.cycles, "the column of per-bar cycle lengths")
                ->type_name("NAME")
                ->excludes(cycle);
        }
        for (std::size_t i = 0; i < indicator.parameters.size(); ++i)
            command.app
                ->add_option("--" + std::string(indicator.parameters[i].name), command.request.parameters[i],
                             std::string(indicator.parameters[i].help))
                ->capture_default_str();
    }

    try {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kSuccess : kBadInput;
    }
    if (!library.empty()) settings.library = library;
    if (!output.empty()) settings.output = output;
    if (!output_dir.empty()) settings.output_dir = output_dir;
    settings.missing = missing_modes.at(missing);

    if (list->parsed()) {
        list_indicators();
        return kSuccess;
    }
    std::vector<Request> requests;
    if (all->parsed()) {
        settings.files = all_files;
        settings.keep_computed = true;
        for (const Export& target : exports()) requests.push_back(default_request(target));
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
