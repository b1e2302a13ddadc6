// kq: the reference command line. Computes the kq_inds indicators over CSV
// files of daily bars with the library's own core, linked in; its commands
// and options are those of the indicator table.
#include <CLI/CLI.hpp>

#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "api/indicator_table.h"
#include "describe.h"
#include "error.h"
#include "man_page.h"
#include "output.h"
#include "request.h"
#include "run.h"

namespace kq::host {

namespace {

// Serves three places: the footer of the main help, the end of each command's footer, and the
// manual page's section on exit status.
constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 bad command line or input file (with --output-dir: some file could not be read or "
    "written); 2 the library refused a call (its message is shown).";

// These options belong to the top-level app, so a command's own help would not list them; its
// footer names them instead. The text ends in a space because kExitStatus is appended directly.
constexpr const char* kOwnOptions =
    "kq's own options (--output, --output-dir, --jobs, --missing, --raw, --delimiter, --decimal, --high, --low, "
    "--close, --open, --volume, --reverse, --skip-existing) may come before or after the command. ";

// The inputs that --high and the like choose a column for, wherever they are read.
constexpr const char* kMappedColumns[] = {"high", "low", "close", "open", "volume"};

constexpr const char* kFilesHelp = "the CSV files of bars (- for standard input); several need --output-dir";

// The options one indicator command binds; kept at a fixed address.
struct Command {
    // Owned by the top-level app; null only until add_subcommand returns.
    CLI::App* app;
    // Starts as the indicator's defaults; parsing overwrites the fields in place through the
    // references the options hold.
    Request request;
    std::vector<std::string> files;
};

// Binds the options of one input straight to its Source, so `source` must stay at its address
// until parsing is over. A real input gets at most a column option, and none when column_option
// names none. Any other input gets two options that exclude each other, a constant and a column.
void add_input_options(CLI::App& app, const api::Input& input, Source& source)
{
    const std::optional<std::string> column = column_option(input);
    if (input.element == api::Element::real) {
        // Having an option here implies that the default request already holds a column, since
        // source.column is dereferenced to bind it.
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

// Declares all options and commands first, then parses, then moves the parsed values into Settings
// and the list of Requests that run() carries out. The options write into this function's local
// variables, which therefore have to outlive app.parse.
int run_command_line(int argc, char** argv)
{
    CLI::App app{"Computes the kq_inds indicators over CSV files of daily bars (a header row, columns found by name, "
                 "e.g. date,open,high,low,close,volume; the rows oldest first) and writes them as CSV. kq loads no "
                 "library (there is no --library): it computes with its own copy of the library's core, bit for bit "
                 "what the exports return.",
                 "kq"};
    app.set_version_flag("--version", "kq " KQ_INDS_VERSION);
    app.footer(kExitStatus);
    // Exactly one command must be given.
    app.require_subcommand(1);
    // Lets an option that a command does not know reach the top-level app, so that `kq all FILE
    // --raw` works. It has to be set before the commands are added, because they inherit it when
    // they are created.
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
    // Zero means that --jobs was not given. The check below sees only values from the command
    // line, so a user cannot pass 0.
    int jobs = 0;
    app.add_option("-j,--jobs", jobs,
                   "threads at once: files with --output-dir, and within a file the indicators and blocks of rows "
                   "(default: one per processor)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A validator accepts by returning an empty string; any other string is the error
                // shown. So "4" passes, while "0" and "x" are turned down.
                int value = 0;
                return CLI::detail::lexical_cast(text, value) && value >= 1 ? std::string()
                                                                            : std::string("N must be at least 1");
            },
            "", ""));
    app.add_flag("--skip-existing", settings.skip_existing,
                 "keep an output that is complete and newer than its input instead of computing it again (resumes a "
                 "batch)");
    std::string delimiter;
    app.add_option("--delimiter", delimiter,
                   "the character between cells: , ; tab or another one (default: the one of , ; and tab the header "
                   "holds most)")
        ->type_name("C")
        ->transform(CLI::Validator(
            [](std::string& text) {
                // transform keeps what the validator does to `text`, so the word tab, or a
                // backslash followed by t, is stored as one tab character and passes the length
                // test below.
                if (text == "tab" || text == "\\t") text = "\t";
                return text.size() == 1 && text != "\"" && text != "\n" && text != "\r"
                           ? std::string()
                           : std::string("a single character (or tab) other than a quote or a line break");
            },
            "", ""));
    std::string decimal = ".";
    app.add_option("--decimal", decimal, "the decimal mark of the numbers read: . or , (1,5 for 1.5)")
        ->type_name("C")
        ->check(CLI::IsMember({".", ","}))
        ->capture_default_str();
    // Each option binds to a string inside the map, which works because inserting into a std::map
    // does not move the elements already there. A string still empty after parsing means the
    // option was not given.
    std::map<std::string, std::string> mapped;
    for (const char* name : kMappedColumns)
        app.add_option("--" + std::string(name), mapped[name],
                       "the column of the " + std::string(name) +
                           " series, by name or number from 1, for every indicator that reads it (default: " + name +
                           ")")
            ->type_name("COLUMN");
    app.add_flag("--reverse", settings.reading.reverse,
                 "the rows run newest first: read them from the last one up (the output is oldest first)");
    // The keys must match the list given to IsMember below; the lookup with at() after parsing
    // relies on it.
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

    // The options hold references into these elements. A deque leaves its elements in place when
    // it grows at the end, where a vector would move them and leave the references dangling.
    std::deque<Command> commands;
    for (const api::Indicator& indicator : api::indicators()) {
        Command& command = commands.emplace_back(Command{nullptr, default_request(indicator), {}});
        command.app = app.add_subcommand(std::string(indicator.command), std::string(indicator.summary));
        // The export's name works as the command too.
        command.app->alias(std::string(indicator.export_name));
        command.app->footer(command_footer);
        command.app->add_option("FILE", command.files, kFilesHelp)->required()->type_name("");
        // Pairs inputs by position, so default_request must give one Source per input in the
        // indicator's order; the same holds for the parameters below.
        for (std::size_t i = 0; i < indicator.inputs.size(); ++i)
            add_input_options(*command.app, indicator.inputs[i], command.request.inputs[i]);
        for (std::size_t i = 0; i < indicator.parameters.size(); ++i)
            command.app
                ->add_option("--" + std::string(indicator.parameters[i].name), command.request.parameters[i],
                             parameter_help(indicator.parameters[i]))
                ->capture_default_str();
    }

    // Not an option of its own, which would show in the help it is made from.
    if (argc == 2 && std::string_view(argv[1]) == "--man-page") {
        // Comes after every command is declared, so that the page covers them all, and before
        // parsing, which would reject --man-page.
        write_man_page(app, std::cout);
        return kSuccess;
    }
    try {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version. exit() prints the text or the error and
        // returns 0 for those two, while its various error codes are all folded into kBadInput.
        return app.exit(e) == 0 ? kSuccess : kBadInput;
    }
    settings.jobs = static_cast<unsigned>(jobs);
    // An empty string leaves the dialect's own setting, for the delimiter to be found from the
    // header; otherwise the validator has left exactly one character.
    if (!delimiter.empty()) settings.dialect.delimiter = delimiter.front();
    settings.dialect.decimal = decimal.front();
    // Only columns that were named are passed on, so the others keep their defaults.
    for (const auto& [name, column] : mapped)
        if (!column.empty()) settings.reading.columns[name] = column;
    if (!output.empty()) settings.output = output;
    if (!output_dir.empty()) settings.output_dir = output_dir;
    settings.reading.missing = missing_modes.at(missing);

    if (list->parsed()) {
        list_indicators(std::cout);
        return kSuccess;
    }
    std::vector<Request> requests;
    if (all->parsed()) {
        settings.files = all_files;
        settings.keep_computed = true;
        // Makes write_csv repeat all the input's columns before the indicators' own, not just
        // those that were read.
        settings.every_column = true;
        for (const api::Indicator& indicator : api::indicators()) requests.push_back(default_request(indicator));
    }
    // At most one of these was parsed, and none after `all`, so a run has either every indicator's
    // default request or a single one with its options applied.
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
    // Installed before any output file can be opened, so that an interrupted run removes its
    // temporary files.
    kq::host::remove_outputs_on_signals();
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
