// kq end to end: the built tool, run as a user runs it, checked against the
// core's own functions called directly on the same bars. No run of kq may
// create or change the library's log file in its working directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/indicator_table.h"
#include "core/no_value.h"
#include "core/status.h"
#include "emulation.h"
#include "export_call.h"
#include "indicators/cmo/cmo.h"
#include "indicators/demark/demark.h"
#include "indicators/dynamic_cycle_cmo/dynamic_cycle_cmo.h"
#include "indicators/mobility/mobility.h"
#include "indicators/random_walk_index/random_walk_index.h"
#include "indicators/reactivity/reactivity.h"
#include "indicators/redundant_haar/redundant_haar.h"

namespace kq::test {
namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void write_file(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

std::string join(const std::vector<std::string>& cells)
{
    std::string line;
    for (const std::string& cell : cells) {
        if (&cell != &cells.front()) line += ',';
        line += cell;
    }
    return line;
}

double parse_double(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(!text.empty() && *end == '\0') << '"' << text << "\" is not a number";
    return value;
}

std::string data_file(const std::string& name) { return std::string(KQ_DATA_DIR) + "/" + name; }

bool is_missing(std::string cell)
{
    std::transform(cell.begin(), cell.end(), cell.begin(), [](unsigned char c) { return std::tolower(c); });
    return cell.empty() || cell == "null" || cell == "nan" || cell == "na" || cell == "n/a" || cell == "-";
}

// What kq is told to do with a missing value (--missing).
enum class Holes { error, nan, skip };

// A file of bars, read here independently of kq's own reader. Missing cells
// are NaN, or with Holes::skip drop their bar when in a column `kq all` reads.
struct Bars {
    std::string header;
    std::vector<std::string> lines;
    std::vector<std::string> dates;
    std::vector<double> open, high, low, close, volume;
    std::vector<int> cycles;  // for the cycle column that cycle_file() adds
    int size = 0;

    explicit Bars(const std::string& file, Holes holes = Holes::error)
    {
        std::istringstream stream(read_file(file));
        std::getline(stream, header);
        EXPECT_EQ(header, "date,open,high,low,close,volume");
        const auto number = [](const std::string& cell) { return is_missing(cell) ? kNaN : parse_double(cell); };
        for (std::string line; std::getline(stream, line);) {
            const std::vector<std::string> cells = split(line);
            const bool read_missing = std::any_of(cells.begin() + 2, cells.end(), is_missing);
            EXPECT_TRUE(holes != Holes::error || !read_missing) << line;
            if (holes == Holes::skip && read_missing) continue;
            dates.push_back(cells.at(0));
            open.push_back(number(cells.at(1)));
            high.push_back(number(cells.at(2)));
            low.push_back(number(cells.at(3)));
            close.push_back(number(cells.at(4)));
            volume.push_back(number(cells.at(5)));
            cycles.push_back(4 + static_cast<int>(lines.size() * 7 % 37));
            lines.push_back(line);
        }
        size = static_cast<int>(lines.size());
    }

    // The same bars with a column of cycle lengths from 4 to 40 after the others.
    std::string cycle_file() const
    {
        std::string text = header + ",cycle\n";
        for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + "," + std::to_string(cycles[i]) + "\n";
        return text;
    }

    const std::vector<double>& column(const std::string& name) const
    {
        if (name == "open") return open;
        if (name == "high") return high;
        if (name == "low") return low;
        if (name == "close") return close;
        return volume;
    }
};

// kq's CSV, read back: an empty cell is a warm-up bar.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    explicit Csv(const std::string& text)
    {
        std::istringstream stream(text);
        std::string line;
        std::getline(stream, line);
        header = split(line);
        while (std::getline(stream, line)) {
            rows.push_back(split(line));
            EXPECT_EQ(rows.back().size(), header.size()) << line;
        }
    }

    std::size_t index(const std::string& name) const
    {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == name) return c;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }

    // Without --raw the marker appears only as an empty cell, with it never so.
    std::vector<double> doubles(const std::string& name, bool raw) const
    {
        const std::size_t c = index(name);
        std::vector<double> values;
        for (const std::vector<std::string>& row : rows) {
            const std::string& cell = row.at(c);
            if (cell.empty()) {
                EXPECT_FALSE(raw) << "an empty cell in " << name << " with --raw";
                values.push_back(kNoValue);
                continue;
            }
            values.push_back(parse_double(cell));
            EXPECT_TRUE(raw || std::bit_cast<std::uint64_t>(values.back()) != std::bit_cast<std::uint64_t>(kNoValue))
                << "NO_VALUE printed as a number in " << name;
        }
        return values;
    }
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A call of the core's own function, linked into this test.
using Direct = std::function<Status(const Bars&, double* out)>;
using Column = std::vector<double> Bars::*;

Direct cmo(Column series, int period)
{
    return [=](const Bars& b, double* out) { return kq::cmo((b.*series).data(), b.size, period, out); };
}

// The same cycle at every bar.
Direct dcycle_cmo(Column series, int cycle)
{
    return [=](const Bars& b, double* out) {
        const std::vector<int> cycles(static_cast<std::size_t>(b.size), cycle);
        return kq::dynamic_cycle_cmo((b.*series).data(), cycles.data(), b.size, out);
    };
}

Direct dcycle_cmo_on_the_cycle_column(Column series)
{
    return [=](const Bars& b, double* out) {
        return kq::dynamic_cycle_cmo((b.*series).data(), b.cycles.data(), b.size, out);
    };
}

// kq::demark, kq::rwihi or kq::rwilo.
using HighLow = Status (*)(const double* high, const double* low, int size, int period, double* out);

Direct high_low(HighLow function, int period)
{
    return [=](const Bars& b, double* out) { return function(b.high.data(), b.low.data(), b.size, period, out); };
}

Direct mo(int period, int resolution)
{
    return [=](const Bars& b, double* out) {
        return kq::mobility_oscillator(b.high.data(), b.low.data(), b.close.data(), b.size, period, resolution, out);
    };
}

Direct reactivity(Column third, int period)
{
    return [=](const Bars& b, double* out) {
        return kq::reactivity(b.high.data(), b.low.data(), (b.*third).data(), b.size, period, out);
    };
}

Direct redunhaar(Column series, int scale, int levels)
{
    return [=](const Bars& b, double* out) { return kq::redunhaar((b.*series).data(), b.size, scale, levels, out); };
}

// What the core gives: its values, or its refusal's message.
struct Computed {
    std::vector<double> out;
    std::optional<std::string> refusal;
};

Computed compute(const Bars& bars, const Direct& call_core)
{
    Computed computed{std::vector<double>(static_cast<std::size_t>(bars.size)), std::nullopt};
    const Status status = call_core(bars, computed.out.data());
    if (!status) computed = Computed{{}, std::string(status.message())};
    return computed;
}

// Runs kq in the fixture's own directory, where the library's log file would
// be written: every run must leave it as it was, absent or not.
class Kq : public ExportTest {
protected:
    static Outcome kq(const std::vector<std::string>& arguments, const std::string& tool = KQ_TOOL,
                      const std::string& input = "/dev/null")
    {
        std::string command = KQ_INDS_EMULATOR + shell_quoted(tool);
        for (const std::string& argument : arguments) command.append(" ").append(shell_quoted(argument));
        command += " >kq.stdout 2>kq.stderr <" + shell_quoted(input);
        const std::optional<std::string> log = read_log();
        const int raw = std::system(command.c_str());
        Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("kq.stdout"), read_file("kq.stderr")};
        std::filesystem::remove("kq.stdout");
        std::filesystem::remove("kq.stderr");
        EXPECT_EQ(read_log(), log) << "kq touched the log file: " << command;
        return run;
    }

    // A successful call, every slot written.
    std::vector<double> direct(const Bars& bars, const Direct& call_core)
    {
        Status status;
        const std::vector<double> out = call(bars.size, [&](double* slots) { status = call_core(bars, slots); }).out;
        EXPECT_TRUE(status.ok()) << status.message();
        return out;
    }
};

// What `kq all` passes each export: its documented defaults.
struct Defaults {
    std::string name;
    std::vector<std::string> inputs;
    Direct call;
};

const std::vector<Defaults>& defaults()
{
    static const std::vector<Defaults> table = {
        {"kq_cmo", {"close"}, cmo(&Bars::close, 14)},
        {"kq_dCycleCmo", {"close"}, dcycle_cmo(&Bars::close, 20)},
        {"kq_demark", {"high", "low"}, high_low(kq::demark, 14)},
        {"kq_mo", {"high", "low", "close"}, mo(10, 20)},
        {"kq_reactivity", {"high", "low", "volume"}, reactivity(&Bars::volume, 14)},
        {"kq_redunhaar", {"close"}, redunhaar(&Bars::close, 4, 4)},
        {"kq_rwihi", {"high", "low"}, high_low(kq::rwihi, 14)},
        {"kq_rwilo", {"high", "low"}, high_low(kq::rwilo, 14)},
    };
    return table;
}

const Defaults* find_defaults(const std::string& name)
{
    for (const Defaults& entry : defaults())
        if (entry.name == name) return &entry;
    return nullptr;
}

// Every column of the file as written, then one column per export in table order.
TEST_F(Kq, AllHasOneColumnPerExport)
{
    const Outcome run = kq({"all", data_file("msft.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bars bars(data_file("msft.csv"));
    std::vector<std::string> expected = split(bars.header);
    for (const api::Indicator& indicator : api::indicators()) {
        ASSERT_NE(find_defaults(std::string(indicator.export_name)), nullptr)
            << indicator.export_name << " has no test case here";
        expected.emplace_back(indicator.export_name);
    }
    const Csv csv(run.out);
    EXPECT_EQ(csv.header, expected);
    ASSERT_EQ(csv.rows.size(), 249u);
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        const std::vector<std::string> cells(csv.rows[row].begin(), csv.rows[row].begin() + 6);
        ASSERT_EQ(join(cells), bars.lines[row]) << row;
    }
}

void PrintTo(const Defaults& entry, std::ostream* os) { *os << entry.name; }

class KqAll : public Kq, public ::testing::WithParamInterface<Defaults> {};

// Bit for bit through the printed text, with and without --raw.
TEST_P(KqAll, MatchesDirectCallsWithTheDefaults)
{
    const Defaults& entry = GetParam();
    for (const char* file : {"msft.csv", "ttrc.csv"}) {
        const Bars bars(data_file(file));
        const std::vector<double> expected = direct(bars, entry.call);

        const Outcome plain = kq({"all", data_file(file)});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_TRUE(same_doubles(Csv(plain.out).doubles(entry.name, false), expected)) << file;

        const Outcome raw = kq({"all", data_file(file), "--raw", "--output", "raw.csv"});
        ASSERT_EQ(raw.status, 0) << raw.err;
        EXPECT_EQ(raw.out, "");
        EXPECT_TRUE(same_doubles(Csv(read_file("raw.csv")).doubles(entry.name, true), expected)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, KqAll, ::testing::ValuesIn(defaults()),
                         [](const auto& test_case) { return test_case.param.name; });

// The shortest text that reads back to the same double, as kq promises.
std::string shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A bundled file with missing cells of every spelling in the columns `kq all`
// reads, and in one it does not (open).
std::string with_holes(const std::string& file)
{
    std::istringstream stream(read_file(file));
    std::string line;
    std::getline(stream, line);
    std::string text = line + "\n";
    for (std::size_t row = 0; std::getline(stream, line); ++row) {
        std::vector<std::string> cells = split(line);
        const std::pair<std::size_t, const char*> holes[] = {
            {row % 17 == 5 ? 4 : 0, "null"}, {row % 23 == 7 ? 2 : 0, ""},  {row % 29 == 11 ? 5 : 0, "NA"},
            {row % 31 == 3 ? 3 : 0, "NaN"},  {row % 37 == 1 ? 1 : 0, "-"},
        };
        for (const auto& [column, token] : holes)
            if (column != 0) cells.at(column) = token;
        text += join(cells);
        text += "\n";
    }
    return text;
}

// What `kq all` prints, made from the core's own values: the dates, the
// columns read, then each indicator's column, empty where it refused or at a
// warm-up bar.
Outcome expected_all(const Bars& bars, bool raw)
{
    std::vector<Computed> columns;
    Outcome expected{0, bars.header, ""};
    for (const Defaults& entry : defaults()) {
        columns.push_back(compute(bars, entry.call));
        expected.out += ',';
        expected.out += entry.name;
        if (columns.back().refusal) {
            expected.status = 2;
            expected.err += "kq: " + entry.name + " failed: " + *columns.back().refusal + "\n";
        }
    }
    expected.out += "\n";
    for (std::size_t row = 0; row < static_cast<std::size_t>(bars.size); ++row) {
        expected.out += bars.lines[row];
        for (const Computed& column : columns) {
            expected.out += ',';
            if (column.refusal) continue;
            const double value = column.out[row];
            if (raw || std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(NO_VALUE))
                expected.out += shortest(value);
        }
        expected.out += '\n';
    }
    return expected;
}

// A refusal's note of the bar where its first refused window ends: where it
// starts in a line, and the date it names.
struct Note {
    std::size_t at = std::string::npos;
    std::string date;
};

Note note_in(const std::string& line)
{
    const std::string opening = " (the first window refused ends at \"";
    Note note;
    const std::size_t at = line.find(opening);
    const std::size_t date_end = line.find("\" on line ", at);
    if (at == std::string::npos || date_end == std::string::npos || !line.ends_with(")")) return note;
    note.at = at;
    note.date = line.substr(at + opening.size(), date_end - at - opening.size());
    return note;
}

// The messages without those notes.
std::string without_bars(const std::string& err)
{
    std::string stripped;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) stripped += line.substr(0, note_in(line).at) + "\n";
    return stripped;
}

// kq's messages with the bar each refusal names checked against the core:
// with the bars up to it, the call is refused alike; with one fewer, it
// computes. Returns the messages without those notes.
std::string checked_bars(const std::string& err, const Bars& bars)
{
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const Note note = note_in(line);
        if (note.at == std::string::npos) continue;
        const std::size_t failed = line.find(" failed: ");
        const std::string name = line.substr(4, failed - 4);
        const std::string message = line.substr(failed + 9, note.at - failed - 9);
        const Defaults* entry = find_defaults(name);
        const auto at = std::find(bars.dates.begin(), bars.dates.end(), note.date);
        if (entry == nullptr || at == bars.dates.end()) {
            ADD_FAILURE() << line;
            continue;
        }
        Bars prefix = bars;
        prefix.size = static_cast<int>(at - bars.dates.begin()) + 1;
        EXPECT_EQ(compute(prefix, entry->call).refusal, message) << line;
        --prefix.size;
        EXPECT_EQ(compute(prefix, entry->call).refusal, std::nullopt) << line;
    }
    return without_bars(err);
}

// Byte for byte what the core computes, NaN signs included, on the bundled
// files as they are and with missing cells under --missing nan and skip
// (where the Mobility Oscillator refuses the NaN bars and its column stays
// empty).
TEST_F(Kq, AllWritesTheCoresValuesToTheByte)
{
    int refusals = 0;
    for (const char* name : {"msft.csv", "ttrc.csv"}) {
        write_file("holes.csv", with_holes(data_file(name)));
        const struct {
            std::string file;
            Holes holes;
        } inputs[] = {{data_file(name), Holes::error}, {"holes.csv", Holes::nan}, {"holes.csv", Holes::skip}};
        for (const auto& [file, holes] : inputs) {
            const Bars bars(file, holes);
            for (const bool raw : {false, true}) {
                std::vector<std::string> arguments = {"all", file};
                if (holes != Holes::error)
                    arguments.insert(arguments.end(), {"--missing", holes == Holes::nan ? "nan" : "skip"});
                if (raw) arguments.emplace_back("--raw");
                const Outcome run = kq(arguments);
                const Outcome expected = expected_all(bars, raw);
                const std::string label = std::string(name) + " " + ::testing::PrintToString(arguments);
                EXPECT_EQ(run.status, expected.status) << label;
                EXPECT_EQ(checked_bars(run.err, bars), expected.err) << label;
                EXPECT_TRUE(run.out == expected.out) << label;
                refusals += expected.status == 2 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(refusals, 0) << "no case with a refused column";
}

// One command with parameters and columns of its own.
struct Command {
    std::string label;
    std::string name;
    std::vector<std::string> arguments;  // FILE follows
    std::vector<std::string> header;
    Direct call;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"cmo",
         "kq_cmo",
         {"cmo", "--column", "open", "--period", "9"},
         {"date", "open", "kq_cmo"},
         cmo(&Bars::open, 9)},
        {"dcyclecmo_constant",
         "kq_dCycleCmo",
         {"dcyclecmo", "--cycle", "11"},
         {"date", "close", "kq_dCycleCmo"},
         dcycle_cmo(&Bars::close, 11)},
        {"dcyclecmo_column",
         "kq_dCycleCmo",
         {"kq_dCycleCmo", "--cycles-column", "cycle", "--column", "high"},
         {"date", "high", "cycle", "kq_dCycleCmo"},
         dcycle_cmo_on_the_cycle_column(&Bars::high)},
        {"demark",
         "kq_demark",
         {"demark", "--period", "5"},
         {"date", "high", "low", "kq_demark"},
         high_low(kq::demark, 5)},
        {"mo",
         "kq_mo",
         {"mo", "--period", "7", "--resolution", "12"},
         {"date", "high", "low", "close", "kq_mo"},
         mo(7, 12)},
        {"reactivity",
         "kq_reactivity",
         {"reactivity", "--period", "5", "--third-column", "open"},
         {"date", "open", "high", "low", "kq_reactivity"},
         reactivity(&Bars::open, 5)},
        {"redunhaar",
         "kq_redunhaar",
         {"redunhaar", "--column", "low", "--scale", "2", "--levels", "5"},
         {"date", "low", "kq_redunhaar"},
         redunhaar(&Bars::low, 2, 5)},
        {"rwihi", "kq_rwihi", {"rwihi", "--period", "8"}, {"date", "high", "low", "kq_rwihi"}, high_low(kq::rwihi, 8)},
        {"rwilo", "kq_rwilo", {"rwilo", "--period", "8"}, {"date", "high", "low", "kq_rwilo"}, high_low(kq::rwilo, 8)},
    };
    return table;
}

void PrintTo(const Command& command, std::ostream* os) { *os << command.label; }

class KqCommand : public Kq, public ::testing::WithParamInterface<Command> {};

TEST_P(KqCommand, MatchesADirectCall)
{
    const Command& command = GetParam();
    const Bars bars(data_file("msft.csv"));
    write_file("bars.csv", bars.cycle_file());
    const std::vector<double> expected = direct(bars, command.call);

    std::vector<std::string> arguments = command.arguments;
    arguments.push_back("bars.csv");
    const Outcome run = kq(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const Csv csv(run.out);
    EXPECT_EQ(csv.header, command.header);
    EXPECT_TRUE(same_doubles(csv.doubles(command.name, false), expected));
}

INSTANTIATE_TEST_SUITE_P(Exports, KqCommand, ::testing::ValuesIn(commands()),
                         [](const auto& test_case) { return test_case.param.label; });

// Arguments the core refuses.
struct Refusal {
    std::string name;
    std::vector<std::string> arguments;  // msft.csv follows
    Direct call;
};

const std::vector<Refusal>& refusals()
{
    static const std::vector<Refusal> table = {
        {"kq_cmo", {"cmo", "--period", "0"}, cmo(&Bars::close, 0)},
        {"kq_dCycleCmo", {"dcyclecmo", "--cycle", "1"}, dcycle_cmo(&Bars::close, 1)},
        {"kq_demark", {"demark", "--period", "249"}, high_low(kq::demark, 249)},
        {"kq_mo", {"mo", "--resolution", "2"}, mo(10, 2)},
        {"kq_reactivity", {"reactivity", "--period", "0"}, reactivity(&Bars::volume, 0)},
        {"kq_redunhaar", {"redunhaar", "--levels", "17"}, redunhaar(&Bars::close, 4, 17)},
        {"kq_rwihi", {"rwihi", "--period", "0"}, high_low(kq::rwihi, 0)},
        {"kq_rwilo", {"rwilo", "--period", "1000"}, high_low(kq::rwilo, 1000)},
    };
    return table;
}

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class KqRefusal : public Kq, public ::testing::WithParamInterface<Refusal> {};

// The core's own message, exit status 2, no output.
TEST_P(KqRefusal, ReportsTheCoresMessage)
{
    const Refusal& refusal = GetParam();
    const std::optional<std::string> message = compute(Bars(data_file("msft.csv")), refusal.call).refusal;
    ASSERT_TRUE(message);
    std::vector<std::string> arguments = refusal.arguments;
    arguments.insert(arguments.end(), {data_file("msft.csv"), "--output", "out.csv"});
    const Outcome run = kq(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: " + refusal.name + " failed: " + *message + "\nkq: out.csv was not written\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists("out.csv"));
}

INSTANTIATE_TEST_SUITE_P(Exports, KqRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& test_case) { return test_case.param.name; });

// The detail of a constant series is +0.0 at every bar: a result, not a failure.
TEST_F(Kq, ZerosThatAreAResult)
{
    write_file("flat.csv", "date,close\nd1,5\nd2,5\nd3,5\nd4,5\nd5,5\n");
    const Outcome run = kq({"redunhaar", "--scale", "0", "--levels", "1", "flat.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "date,close,kq_redunhaar\nd1,5,0\nd2,5,0\nd3,5,0\nd4,5,0\nd5,5,0\n");
}

TEST_F(Kq, WarmUpBarsAreEmptyCellsOrWithRawTheMarker)
{
    write_file("bars.csv", "date,close\nd0,10\nd1,11\nd2,10\nd3,10\nd4,12\nd5,11\n");
    const Outcome plain = kq({"cmo", "--period", "2", "bars.csv"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "date,close,kq_cmo\nd0,10,\nd1,11,\nd2,10,0\nd3,10,-100\nd4,12,100\nd5,11,33.33333333333333\n");
    const Outcome raw = kq({"--raw", "cmo", "--period", "2", "bars.csv"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(
        raw.out,
        "date,close,kq_cmo\nd0,10,3.4e+38\nd1,11,3.4e+38\nd2,10,0\nd3,10,-100\nd4,12,100\nd5,11,33.33333333333333\n");
}

// Columns by name in any order or case, extra columns, quotes, CRLF, blank
// lines, a byte order mark before whichever column comes first.
TEST_F(Kq, ReadsCsvAsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\xEF\xBB\xBFnote,Close,Date\r\n\"a, b\",10,d0\r\n\r\nx,\"11\",d1\r\n y , 10.5 ,d2\r\n",
         "Date,Close,kq_cmo\nd0,10,\nd1,11,100\nd2,10.5,-100\n"},
        {"\xEF\xBB\xBF"
         "date,close\nd0,10\nd1,11\n",
         "date,close,kq_cmo\nd0,10,\nd1,11,100\n"},
        {"\xEF\xBB\xBF"
         "close,date\n10,d0\n11,d1\n",
         "date,close,kq_cmo\nd0,10,\nd1,11,100\n"},
        {"\xEF\xBB\xBF\"date\",\"close\"\nd0,10\nd1,11\n", "date,close,kq_cmo\nd0,10,\nd1,11,100\n"},
    };
    for (const auto& [contents, expected] : cases) {
        write_file("bars.csv", contents);
        const Outcome run = kq({"cmo", "--period", "1", "bars.csv"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

// ; and tab found from the header or given, decimal commas: the same bars,
// the same output as the plain file's.
TEST_F(Kq, ReadsOtherDialects)
{
    const std::string plain = read_file(data_file("msft.csv"));
    const auto replaced = [&](const std::vector<std::pair<char, char>>& swaps) {
        std::string text = plain;
        for (char& c : text)
            for (const auto& [from, to] : swaps)
                if (c == from) {
                    c = to;
                    break;
                }
        return text;
    };
    const std::string expected = kq({"mo", data_file("msft.csv")}).out;
    const struct {
        std::string contents;
        std::vector<std::string> options;
    } cases[] = {
        {replaced({{',', ';'}}), {}},
        {replaced({{',', '\t'}}), {}},
        {replaced({{',', ';'}, {'.', ','}}), {"--decimal", ","}},
        {replaced({{',', '\t'}, {'.', ','}}), {"--decimal", ",", "--delimiter", "tab"}},
        {replaced({{',', '|'}}), {"--delimiter", "|"}},
    };
    for (const auto& c : cases) {
        write_file("in.csv", c.contents);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"mo", "in.csv"});
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == expected) << ::testing::PrintToString(arguments) << "\n" << run.out.substr(0, 200);
    }
    // kq all carries the cells, not the line ends.
    std::string crlf;
    for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_file("in.csv", crlf);
    EXPECT_TRUE(kq({"all", "in.csv"}).out == kq({"all", data_file("msft.csv")}).out);
    // A decimal point where commas are the mark is never read as one.
    write_file("in.csv", "date;close\nd0;1,5\nd1;1.5\n");
    const Outcome point = kq({"cmo", "--decimal", ",", "in.csv"});
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "kq: in.csv:3: column 2 (close): \"1.5\" is not a number\n");
}

// --high and the like, by name or number, reach every indicator that reads
// the input, kq all among them.
TEST_F(Kq, MapsColumnsForEveryIndicator)
{
    std::string text = read_file(data_file("msft.csv"));
    const std::string renamed = "Day,O,H,L,C,V";
    text.replace(0, text.find('\n'), renamed);
    write_file("in.csv", text);
    const std::vector<std::string> mapping = {"--high", "H",        "--low", "4",      "--close",
                                              "C",      "--volume", "6",     "--open", "O"};
    for (const char* command : {"all", "mo", "demark", "rwihi", "rwilo", "reactivity", "cmo", "redunhaar"}) {
        std::vector<std::string> arguments = mapping;
        arguments.insert(arguments.end(), {command, "in.csv"});
        const Outcome mapped = kq(arguments);
        ASSERT_EQ(mapped.status, 0) << command << ": " << mapped.err;
        const Outcome plain = kq({command, data_file("msft.csv")});
        const Csv mapped_csv(mapped.out), plain_csv(plain.out);
        ASSERT_EQ(mapped_csv.rows.size(), plain_csv.rows.size());
        for (const api::Indicator& indicator : api::indicators()) {
            const std::string name(indicator.export_name);
            if (std::find(plain_csv.header.begin(), plain_csv.header.end(), name) == plain_csv.header.end()) continue;
            EXPECT_TRUE(same_doubles(mapped_csv.doubles(name, false), plain_csv.doubles(name, false)))
                << command << " " << name;
        }
    }
    const Outcome open = kq({"--open", "O", "cmo", "--column", "open", "in.csv"});
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(Csv(open.out).header, (std::vector<std::string>{"O", "kq_cmo"}));
    const Outcome missing = kq({"mo", "in.csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kq: in.csv:1: no column \"high\" in the header (" + renamed +
                               "); --high COLUMN names the one that holds it\n");
    const Outcome beyond = kq({"--high", "7", "mo", "in.csv"});
    EXPECT_EQ(beyond.err, "kq: in.csv:1: no column 7: the header has 6 columns\n");
}

// Dates newest first are refused, naming the rows, or read bottom up with
// --reverse; each format is compared only as far as it can be.
TEST_F(Kq, RowsRunOldestFirst)
{
    const Bars msft(data_file("msft.csv"));
    std::string reversed = msft.header + "\n";
    for (std::size_t i = msft.lines.size(); i-- > 0;) reversed += msft.lines[i] + "\n";
    write_file("reversed.csv", reversed);
    const Outcome refused = kq({"mo", "reversed.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kq: reversed.csv: its rows run newest first (\"2001-09-27\" on line 2, then "
                           "\"2001-09-26\" on line 3); kq reads bars oldest first: --reverse reads the file from its "
                           "last row up\n");
    for (const char* command : {"mo", "all"}) {
        const Outcome read_up = kq({"--reverse", command, "reversed.csv"});
        EXPECT_EQ(read_up.status, 0) << read_up.err;
        EXPECT_TRUE(read_up.out == kq({command, data_file("msft.csv")}).out) << command;
    }
    const Outcome needless = kq({"--reverse", "mo", data_file("msft.csv")});
    EXPECT_EQ(needless.status, 1);
    EXPECT_NE(needless.err.find("--reverse, but its rows run oldest first"), std::string::npos) << needless.err;

    // Two dates in file order, and whether kq takes them as newest first.
    const struct {
        const char* first;
        const char* second;
        bool newest_first;
    } cases[] = {
        {"2024-03-02", "2024-03-01", true},
        {"2024-03-01", "2024-03-02", false},
        {"2024/12/31", "2024/01/01", true},
        {"2024-03-01 10:00", "2024-03-01 09:30", true},
        {"2024-03-01T09:30:00", "2024-03-01T10:00:00", false},
        {"2024-03-01 10:00+01:00", "2024-03-01 09:30+00:00", false},  // zones differ: the times are not compared
        {"2024-03-01 10:00", "2024-03-01", false},                    // one has no time
        {"03/02/2024", "02/03/2024", false},                          // which is the day? the file does not say
        {"12/31/2024", "01/02/2024", true},                           // years differ whatever the order
        {"1/5/2025", "12/31/2024", true},
        {"31.01.2024", "01.02.2024", false},
        {"3/1/2024 2:00 PM", "3/1/2024 9:00 AM", true},
        {"1709280000", "1709193600", true},
        {"20240302", "20240301", true},
        {"d1", "d0", false},
        {"2024-03-02", "03/01/2024", false},  // formats differ
    };
    for (const auto& c : cases) {
        write_file("in.csv", std::string("date,close\n") + c.first + ",1\n" + c.second + ",2\n");
        const Outcome run = kq({"cmo", "--period", "1", "in.csv"});
        EXPECT_EQ(run.status, c.newest_first ? 1 : 0) << c.first << " " << c.second << ": " << run.err;
    }
    // A day above 12 further down settles the order of the fields.
    const std::pair<const char*, bool> settled[] = {{"13/03/2024", false}, {"03/13/2024", true}};
    for (const auto& [later, newest_first] : settled) {
        write_file("in.csv", std::string("date,close\n03/02/2024,1\n02/03/2024,2\n") + later + ",3\n");
        EXPECT_EQ(kq({"cmo", "--period", "1", "in.csv"}).status, newest_first ? 1 : 0) << later;
    }
}

// A 12-bar halt in the middle of the series: the refusal names where the
// first refused window ends, the core's message unchanged before it.
TEST_F(Kq, RefusalNamesTheBarWhereTheDataFails)
{
    const Bars msft(data_file("msft.csv"));
    std::string text = msft.header + "\n";
    for (std::size_t i = 0; i < msft.lines.size(); ++i) {
        std::vector<std::string> cells = split(msft.lines[i]);
        if (i >= 100 && i < 112) cells = {cells[0], "50", "50", "50", "50", "0"};
        text += join(cells) + "\n";
    }
    write_file("halt.csv", text);
    const Bars halt("halt.csv");
    const std::optional<std::string> message = compute(halt, mo(10, 20)).refusal;
    ASSERT_TRUE(message);
    const Outcome run = kq({"mo", "halt.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: kq_mo failed: " + *message + " (the first window refused ends at \"" + msft.dates[109] +
                           "\" on line 111)\n");
    EXPECT_EQ(checked_bars(run.err, halt), "kq: kq_mo failed: " + *message + "\n");
    // Refused whatever the bars: no bar is named.
    const Outcome short_file = kq({"cmo", "--period", "300", data_file("msft.csv")});
    EXPECT_EQ(short_file.err, "kq: kq_cmo failed: CMO::Period is too large for array size\n");
}

// Files kq cannot read as they are, named for what they are; cells quoted
// in a message escaped and cut short.
TEST_F(Kq, NamesWhatItCannotRead)
{
    const std::string long_cell(300, '7');
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\xFF\xFE"
                     "d\0a\0t\0e\0",
                     10),
         "in.csv: the file is UTF-16 (little-endian); kq reads UTF-8 or ASCII: save it as UTF-8"},
        {std::string("d\0a\0t\0e\0", 8),
         "in.csv: the file is UTF-16 (little-endian); kq reads UTF-8 or ASCII: save it as UTF-8"},
        {std::string("\xFE\xFF\0d\0a", 6),
         "in.csv: the file is UTF-16 (big-endian); kq reads UTF-8 or ASCII: save it as UTF-8"},
        {"date,close\rd0,1\rd1,2\r",
         "in.csv: its lines end in a carriage return alone (CR, as old Mac files do); kq reads lines ended by LF or "
         "CRLF"},
        {std::string("date,close\nd0,1\nd1,1") + '\0' + "5\n",
         "in.csv:3: column 2 (close): \"1\\x005\" is not a number"},
        {"date,close\nd0,1\nd1,\"1\t\x7f\"\n", "in.csv:3: column 2 (close): \"1\\t\\x7f\" is not a number"},
        {"date,close\nd0,1\nd1,x" + long_cell + "\n",
         "in.csv:3: column 2 (close): \"x" + long_cell.substr(0, 47) + "...\" (301 bytes) is not a number"},
    };
    for (const auto& [contents, message] : cases) {
        write_file("in.csv", contents);
        const Outcome run = kq({"cmo", "in.csv"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kq: " + message + "\n");
    }
}

// The output never replaces its own input, under any name.
TEST_F(Kq, RefusesToOverwriteItsInput)
{
    const std::string bars = read_file(data_file("msft.csv"));
    write_file("in.csv", bars);
    std::filesystem::create_symlink("in.csv", "link.csv");
    std::filesystem::create_hard_link("in.csv", "hard.csv");
    for (const char* output : {"in.csv", "./in.csv", "link.csv", "hard.csv"}) {
        const Outcome run = kq({"all", "in.csv", "-o", output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.err, std::string("kq: in.csv: its output ") + output + " would overwrite it\nkq: " + output +
                               " was not written\n");
        EXPECT_EQ(read_file("in.csv"), bars);
    }
    // Through a link to another file, the file it links to is written.
    write_file("old.csv", "stale\n");
    std::filesystem::create_symlink("old.csv", "out.csv");
    EXPECT_EQ(kq({"all", "in.csv", "-o", "out.csv"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink("out.csv"));
    EXPECT_EQ(read_file("old.csv"), kq({"all", "in.csv"}).out);
}

// Every file the directory holds after a run, temporary ones included.
std::set<std::string> listed(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// An output that fails leaves what was there before, and no temporary file;
// the message gives the system's reason and says what was not written.
TEST_F(Kq, OutputsAppearWholeOrNotAtAll)
{
    write_file("in.csv", read_file(data_file("msft.csv")));
    write_file("out.csv", "an earlier run\n");
    const Outcome refused = kq({"mo", "--resolution", "2", "in.csv", "-o", "out.csv"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.ends_with("\nkq: out.csv was not written\n")) << refused.err;
    EXPECT_EQ(read_file("out.csv"), "an earlier run\n");
    EXPECT_EQ(listed("."), (std::set<std::string>{"in.csv", "out.csv"}));

    write_file("plain", "");
    const std::pair<std::vector<std::string>, std::string> failures[] = {
        {{"all", "in.csv", "-o", "plain/out.csv"},
         "kq: cannot write plain/out.csv: Not a directory\nkq: plain/out.csv was not written\n"},
        {{"all", "in.csv", "-o", "none/out.csv"},
         "kq: cannot write none/out.csv: No such file or directory\nkq: none/out.csv was not written\n"},
        {{"all", "in.csv", "--output-dir", "plain"}, "kq: cannot create plain: Not a directory\n"},
    };
    for (const auto& [arguments, err] : failures) {
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
    }
    EXPECT_EQ(listed("."), (std::set<std::string>{"in.csv", "out.csv", "plain"}));

    const int full =
        std::system((KQ_INDS_EMULATOR + shell_quoted(KQ_TOOL) + " all in.csv >/dev/full 2>full.err").c_str());
    EXPECT_EQ(WEXITSTATUS(full), 1);
    EXPECT_EQ(read_file("full.err"), "kq: cannot write to standard output: No space left on device\n");
}

// A batch run again after it was cut short computes only what is not
// complete and newer than its input.
TEST_F(Kq, SkipExistingResumesABatch)
{
    std::filesystem::create_directory("in");
    std::vector<std::string> arguments = {"cmo", "--skip-existing", "--output-dir", "out"};
    // Inputs older than the batch, as a resumed batch finds them: a copy
    // made just now can share its clock tick with the output written next.
    const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) {
        std::filesystem::copy_file(data_file("msft.csv"), std::string("in/") + name);
        std::filesystem::last_write_time(std::string("in/") + name, before);
        arguments.push_back(std::string("in/") + name);
    }
    const Outcome first = kq(arguments);
    EXPECT_EQ(first.err, "kq: 4 files, 996 bars, 0 refusals, 0 errors; 4 written, 0 skipped, 0 not written\n");
    const std::string complete = read_file("out/a.csv");
    // b changed since, c cut short, d gone.
    std::filesystem::last_write_time("in/b.csv",
                                     std::filesystem::last_write_time("out/b.csv") + std::chrono::seconds(1));
    write_file("out/c.csv", complete.substr(0, complete.size() / 2));
    std::filesystem::remove("out/d.csv");
    const auto a_written = std::filesystem::last_write_time("out/a.csv");
    const Outcome again = kq(arguments);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "kq: 4 files, 747 bars, 0 refusals, 0 errors; 3 written, 1 skipped, 0 not written\n");
    EXPECT_EQ(std::filesystem::last_write_time("out/a.csv"), a_written);
    for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"})
        EXPECT_EQ(read_file(std::string("out/") + name), complete) << name;
}

// Bars enough for several blocks of rows, as a random walk.
std::string long_series(std::size_t rows)
{
    std::string text = "date,open,high,low,close,volume\n";
    double close = 100;
    std::uint64_t state = 88172645463325252u;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<double>(state % 2001) / 1000.0 - 1.0;
    };
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = close;
        close = std::max(1.0, close + next());
        const double high = std::max(open, close) + std::abs(next());
        const double low = std::min(open, close) - std::abs(next());
        text += 'd';
        text += std::to_string(i);
        for (const double value : {open, high, low, close}) text += ',' + shortest(value);
        text += ',' + std::to_string(1000 + state % 5000) + '\n';
    }
    return text;
}

// --jobs is how many calls run at once, within one file and over a batch,
// as a build of kq that counts its calls into the core sees; the output is
// the same to the byte whatever the number.
TEST_F(Kq, JobsIsHowManyCallsRunAtOnce)
{
    write_file("long.csv", long_series(40'000));
    // The random walk makes the Mobility Oscillator refuse: the same refusal whatever the jobs.
    const Outcome expected = kq({"all", "long.csv"});
    const auto most_at_once = [&](const std::vector<std::string>& arguments, bool same_as_expected) {
        std::filesystem::remove("calls");
        EXPECT_EQ(setenv("KQ_CALLS_AT_ONCE", "calls", 1), 0);
        const Outcome run = kq(arguments, KQ_COUNTING_TOOL);
        unsetenv("KQ_CALLS_AT_ONCE");
        if (same_as_expected) {
            EXPECT_EQ(run.status, expected.status);
            EXPECT_EQ(run.err, expected.err);
            EXPECT_TRUE(run.out == expected.out) << ::testing::PrintToString(arguments);
        }
        else {
            EXPECT_EQ(run.status, 0) << run.err;
        }
        return std::stoi(read_file("calls"));
    };
    // A refusal's search for its bar runs on the refused call's thread, one call after another.
    EXPECT_EQ(most_at_once({"all", "--jobs", "1", "long.csv"}, true), 1);
    const int four = most_at_once({"all", "--jobs", "4", "long.csv"}, true);
    EXPECT_GE(four, 2);
    EXPECT_LE(four, 4);
    EXPECT_LE(most_at_once({"all", "--jobs", "15", "long.csv"}, true), 8);
    std::filesystem::create_directory("in");
    std::vector<std::string> batch = {"cmo", "--output-dir", "out", "--jobs"};
    for (int k = 0; k < 6; ++k) {
        std::filesystem::copy_file(data_file("msft.csv"), "in/" + std::to_string(k) + ".csv");
        batch.push_back("in/" + std::to_string(k) + ".csv");
    }
    batch.insert(batch.begin() + 4, "1");
    EXPECT_EQ(most_at_once(batch, false), 1);
    batch[4] = "3";
    const int three = most_at_once(batch, false);
    EXPECT_GE(three, 2);
    EXPECT_LE(three, 3);
}

// A file read in pieces on threads reports its faults as a file read in one
// does: the first in file order, on its own line.
TEST_F(Kq, FaultsOfAFileReadInPieces)
{
    const std::string series = long_series(60'000);
    std::vector<std::string> lines;
    std::istringstream stream(series);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    const struct {
        std::vector<std::pair<std::size_t, std::string>> rows;  // by bar, replaced
        std::string message;
    } cases[] = {
        {{{50'000, "d,1,2,0.5,x,7"}}, "long.csv:50002: column 5 (close): \"x\" is not a number"},
        {{{10, "d,1,2,0.5,y,7"}, {50'000, "d,1,2,0.5,x,7"}}, "long.csv:12: column 5 (close): \"y\" is not a number"},
        {{{5, "d,1,2,0.5,y,7"}, {45'000, "d,1,2"}}, "long.csv:45002: 3 fields, but the header has 6 fields"},
        // kq all's first indicator reads the close: its fault comes first.
        {{{20'000, "d,1,z,0.5,1,7"}, {40'000, "d,1,2,0.5,y,7"}},
         "long.csv:40002: column 5 (close): \"y\" is not a number"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> copy = lines;
        for (const auto& [row, line] : c.rows) copy.at(row + 1) = line;
        std::string text;
        for (const std::string& line : copy) text += line + "\n";
        write_file("long.csv", text);
        for (const char* jobs : {"1", "4"}) {
            const Outcome run = kq({"--jobs", jobs, "all", "long.csv"});
            EXPECT_EQ(run.status, 1) << jobs;
            EXPECT_EQ(run.err, "kq: " + c.message + "\n") << jobs;
        }
    }
}

// The manual page is made from the help's own text.
TEST_F(Kq, ManPageHasTheHelpsText)
{
    const Outcome man = kq({"--man-page"});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_TRUE(man.out.starts_with(".TH KQ 1 ")) << man.out.substr(0, 100);
    const auto roff = [](const std::string& text) {
        std::string escaped;
        for (const char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        return escaped;
    };
    for (const std::string text : {"--skip-existing", "--delimiter", "--reverse", "keep an output that is complete",
                                   "kq_dCycleCmo", "Exit status: 0 done"}) {
        EXPECT_NE(kq({"--help"}).out.find(text), std::string::npos) << text;
        EXPECT_NE(man.out.find(roff(text)), std::string::npos) << text;
    }
}

TEST_F(Kq, RefusesMalformedInput)
{
    struct Case {
        const char* contents;  // nullptr: no such file
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"date,close\nd0,1\nd1,abc\n", {"cmo"}, "in.csv:3: column 2 (close): \"abc\" is not a number"},
        {"date,close\nd0,1\nd1,\n",
         {"cmo"},
         "in.csv:3: column 2 (close): empty cell, a missing value: --missing nan passes it as NaN, --missing skip "
         "drops its bar"},
        {"date,close\nd0,1\nd1,1e999\n",
         {"cmo"},
         "in.csv:3: column 2 (close): \"1e999\" is out of the range of a double"},
        {"date,close\nd0,1\nd1,2\n",
         {"cmo", "--column", "open"},
         "in.csv:1: no column \"open\" in the header (date,close); --open COLUMN names the one that holds it"},
        {"date,close,CLOSE\nd0,1,2\n", {"cmo"}, "in.csv:1: columns 2 and 3 are both named \"close\""},
        {"", {"cmo"}, "in.csv: the file is empty; expected a header row such as date,open,high,low,close,volume"},
        {"\n\n", {"cmo"}, "in.csv: the file is empty; expected a header row such as date,open,high,low,close,volume"},
        {"date,close\n", {"cmo"}, "in.csv: no rows of data after the header"},
        {"date,close\nd0,1\nd1\nd2,3\n", {"cmo"}, "in.csv:3: 1 field, but the header has 2 fields"},
        {"date,close\nd0,1\nd1,2,3\n", {"cmo"}, "in.csv:3: 3 fields, but the header has 2 fields"},
        {"date,close\nd0,1\n\"d1,2\n", {"cmo"}, "in.csv:3: a quoted field is not closed"},
        {"date,close\nd0,1\n\"d1\"x,2\n", {"cmo"}, "in.csv:3: text after the closing quote of a field"},
        {"date,close,cycle\nd0,1,4\nd1,2,4.5\n",
         {"dcyclecmo", "--cycles-column", "cycle"},
         "in.csv:3: column 3 (cycle): \"4.5\" is not a whole number"},
        {nullptr, {"cmo"}, "in.csv: cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        if (c.contents != nullptr) write_file("in.csv", c.contents);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("in.csv");
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, std::string("kq: ") + c.message + "\n");
        EXPECT_EQ(run.out, "");
        std::filesystem::remove("in.csv");
    }
}

// kq loads no library: a copy alone in a directory, with the loader told to
// look only in an empty one, prints the same bytes.
TEST_F(Kq, NeedsNoLibrary)
{
    const Outcome in_place = kq({"all", data_file("msft.csv")});
    ASSERT_EQ(in_place.status, 0) << in_place.err;
    std::filesystem::copy_file(KQ_TOOL, "kq");
    std::filesystem::create_directory("empty");
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", "empty", 1), 0);
    const Outcome alone = kq({"all", data_file("msft.csv")}, "./kq");
    unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, in_place.out);
}

TEST_F(Kq, PrintsTheProjectVersion)
{
    const Outcome run = kq({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kq " KQ_INDS_VERSION "\n");
}

TEST_F(Kq, ListsEveryExport)
{
    const Outcome list = kq({"list"});
    EXPECT_EQ(list.status, 0);
    const Outcome help = kq({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const api::Indicator& indicator : api::indicators()) {
        const std::string name(indicator.export_name);
        EXPECT_NE(list.out.find(name + " (kq " + std::string(indicator.command) + "): "), std::string::npos) << name;
        EXPECT_NE(help.out.find(", " + name + " "), std::string::npos) << name;
        const Outcome command_help = kq({name, "--help"});
        EXPECT_EQ(command_help.status, 0);
        EXPECT_NE(command_help.out.find("FILE"), std::string::npos) << name;
    }
}

// Each kind of range the table holds, as `kq list` and the command's help
// word it after the parameter's own help: a bound that depends on the rows,
// one that depends on another parameter, a constant one, and none.
TEST_F(Kq, ListAndHelpGiveEachParameterItsRange)
{
    const Outcome list = kq({"list"});
    ASSERT_EQ(list.status, 0);
    std::vector<std::string> lines;
    std::istringstream stream(list.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    const std::vector<std::string> cases[] = {
        {"kq_cmo", "period", "1 to rows-1"},      {"kq_reactivity", "period", "1 to rows-1"},
        {"kq_redunhaar", "scale", "0 to levels"}, {"kq_redunhaar", "levels", "1 to 16"},
        {"kq_mo", "period", "at least 5"},        {"kq_mo", "resolution", "at least 3"},
    };
    for (const std::vector<std::string>& c : cases) {
        const api::Indicator* indicator = api::find_indicator(c[0]);
        ASSERT_NE(indicator, nullptr) << c[0];
        const auto parameter = std::find_if(indicator->parameters.begin(), indicator->parameters.end(),
                                            [&](const api::Parameter& p) { return p.name == c[1]; });
        ASSERT_NE(parameter, indicator->parameters.end()) << c[0] << " " << c[1];
        const std::string option = "--" + c[1] + " " + std::to_string(parameter->default_value);
        const std::string help = std::string(parameter->help) + ": " + c[2];
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("    " + option + " ") && line.ends_with(" " + help);
                                }))
            << option << ": " << help << "\n"
            << list.out;
        const Outcome command_help = kq({c[0], "--help"});
        EXPECT_NE(command_help.out.find(help), std::string::npos) << command_help.out;
    }
}

TEST_F(Kq, RefusesABadCommandLine)
{
    const std::vector<std::string> cases[] = {
        {},
        {"nosuch"},
        {"cmo"},
        {"cmo", data_file("msft.csv"), "--period", "x"},
        {"cmo", data_file("msft.csv"), "--period", "99999999999"},
        {"all", data_file("msft.csv"), "--bogus"},
        {"--library", "libkq_inds.so", "all", data_file("msft.csv")},
        {"--jobs", "0", "all", data_file("msft.csv")},
        {"--jobs", "-1", "all", data_file("msft.csv")},
        {"all", data_file("msft.csv"), "--jobs", "x"},
        {"all", data_file("msft.csv"), "--delimiter", "ab"},
        {"all", data_file("msft.csv"), "--decimal", ";"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(run.out, "");
    }
}

// A null row as a download site writes it, under each --missing mode.
TEST_F(Kq, MissingCellsFollowTheChosenMode)
{
    write_file("in.csv", "date,close,adj\nd0,10,1\nd1,11,1\nd2,null,null\nd3,10,1\nd4,12,1\nd5,11,1\n");
    const Outcome error = kq({"cmo", "--period", "2", "in.csv"});
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.err, "kq: in.csv:4: column 2 (close): \"null\", a missing value: --missing nan passes it as "
                         "NaN, --missing skip drops its bar\n");
    EXPECT_EQ(error.out, "");

    // The core's own NaN rules, exactly as a direct call gives them.
    const Outcome nan = kq({"cmo", "--period", "2", "--missing", "nan", "in.csv"});
    EXPECT_EQ(nan.status, 0) << nan.err;
    const Csv nan_csv(nan.out);
    EXPECT_EQ(nan_csv.rows.at(2).at(1), "nan");
    const std::vector<double> close = {10, 11, kNaN, 10, 12, 11};
    const std::vector<double> expected =
        call(6, [&](double* out) { ASSERT_TRUE(kq::cmo(close.data(), 6, 2, out).ok()); }).out;
    EXPECT_TRUE(same_doubles(nan_csv.doubles("kq_cmo", false), expected));

    // The bar is gone from input and output: the same as a file without it.
    const Outcome skip = kq({"cmo", "--period", "2", "in.csv", "--missing", "skip"});
    EXPECT_EQ(skip.status, 0) << skip.err;
    write_file("without.csv", "date,close,adj\nd0,10,1\nd1,11,1\nd3,10,1\nd4,12,1\nd5,11,1\n");
    EXPECT_EQ(skip.out, kq({"cmo", "--period", "2", "without.csv"}).out);
}

// Each token, in any ASCII case and quoted or not, is a missing value; other
// text is still an error, whatever the mode.
TEST_F(Kq, RecognisesTheMissingTokensOnly)
{
    write_file("without.csv", "date,close\nd0,10\nd1,11\nd3,10\nd4,12\n");
    const std::string expected = kq({"cmo", "--period", "1", "without.csv"}).out;
    for (const char* token : {"", "\"\"", "null", "NULL", "NaN", "nan", "NA", "na", "N/A", "n/a", "-", " null "}) {
        write_file("in.csv", std::string("date,close\nd0,10\nd1,11\nd2,") + token + "\nd3,10\nd4,12\n");
        const Outcome error = kq({"cmo", "--period", "1", "in.csv"});
        EXPECT_EQ(error.status, 1) << token;
        EXPECT_NE(error.err.find("a missing value: --missing nan"), std::string::npos) << token << ": " << error.err;
        const Outcome skip = kq({"--missing", "skip", "cmo", "--period", "1", "in.csv"});
        EXPECT_EQ(skip.status, 0) << token << ": " << skip.err;
        EXPECT_EQ(skip.out, expected) << token;
    }
    for (const char* text : {"none", "--", "n.a.", "nul", "NaN%"}) {
        write_file("in.csv", std::string("date,close\nd0,10\nd1,") + text + "\n");
        for (const char* mode : {"error", "nan", "skip"}) {
            const Outcome run = kq({"cmo", "--period", "1", "--missing", mode, "in.csv"});
            EXPECT_EQ(run.status, 1) << text << " " << mode;
            EXPECT_EQ(run.err, std::string("kq: in.csv:3: column 2 (close): \"") + text + "\" is not a number\n")
                << mode;
        }
    }
}

TEST_F(Kq, MissingCellsOnlyCountInTheColumnsRead)
{
    write_file("in.csv", "date,close,cycle,note\nd0,10,4,\nd1,11,null,-\nd2,10,4,\nd3,12,4,\nd4,11,4,\n");
    const Outcome unused = kq({"cmo", "--period", "1", "in.csv"});
    EXPECT_EQ(unused.status, 0) << unused.err;
    const Outcome nan = kq({"dcyclecmo", "--cycles-column", "cycle", "--missing", "nan", "in.csv"});
    EXPECT_EQ(nan.status, 1);
    EXPECT_EQ(nan.err, "kq: in.csv:3: column 3 (cycle): \"null\", a missing value: a whole number has no NaN; "
                       "--missing skip drops its bar\n");
    const Outcome skip = kq({"dcyclecmo", "--cycles-column", "cycle", "--missing", "skip", "in.csv"});
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(Csv(skip.out).rows.size(), 4u);

    write_file("all_missing.csv", "date,close\nd0,NA\nd1,\n");
    const Outcome none = kq({"cmo", "--missing", "skip", "all_missing.csv"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kq: all_missing.csv: every row has a missing value (--missing skip)\n");
}

std::string flat_bars(int price, int rows)
{
    const std::string p = std::to_string(price);
    const std::string bar = "," + p + "," + p + "," + p + "," + p + ",1000\n";
    std::string text = "date,open,high,low,close,volume\n";
    for (int i = 0; i < rows; ++i) text.append("d").append(std::to_string(i)).append(bar);
    return text;
}

// Bars all at one price: the Mobility Oscillator refuses, the seven others
// are written as their direct calls give them.
TEST_F(Kq, AllKeepsTheColumnsThatComputed)
{
    write_file("flat.csv", flat_bars(5, 60));
    const Bars bars("flat.csv");
    const Outcome run = kq({"all", "flat.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: kq_mo failed: Mobility Oscillator::Highest is equal to or lower than Lowest (the first "
                       "window refused ends at \"d9\" on line 11)\n");
    const Csv csv(run.out);
    ASSERT_EQ(csv.rows.size(), 60u);
    for (const Defaults& entry : defaults()) {
        if (entry.name == "kq_mo") {
            for (const std::vector<std::string>& cells : csv.rows) EXPECT_EQ(cells.at(csv.index("kq_mo")), "");
            continue;
        }
        EXPECT_TRUE(same_doubles(csv.doubles(entry.name, false), direct(bars, entry.call))) << entry.name;
    }
    // A single indicator keeps the rule of writing nothing.
    const Outcome mo = kq({"mo", "flat.csv", "-o", "mo.csv"});
    EXPECT_EQ(mo.status, 2);
    EXPECT_FALSE(std::filesystem::exists("mo.csv"));
}

// A refusal is the core's status, not a line in the library's log file: kq
// creates none where there was none, and leaves one it finds as it was.
TEST_F(Kq, NeverWritesTheLibrarysLogFile)
{
    write_file("flat.csv", flat_bars(5, 60));
    std::filesystem::create_directory("in");
    write_file("in/flat.csv", flat_bars(5, 60));
    write_file("in/short.csv", "date,close\nd0,1\nd1,2\n");
    const std::vector<std::string> runs[] = {
        {"all", data_file("msft.csv")},
        {"cmo", "--period", "300", data_file("msft.csv")},
        {"all", "flat.csv"},
        {"all", "in/flat.csv", "in/short.csv", data_file("msft.csv"), "--output-dir", "out", "--jobs", "3"},
    };
    for (const bool logged_before : {false, true}) {
        std::filesystem::file_time_type written{};
        if (logged_before) {
            write_log("an older failure\n");
            written = std::filesystem::last_write_time("kq_inds.txt");
        }
        for (const std::vector<std::string>& arguments : runs) {
            std::filesystem::remove_all("out");
            kq(arguments);
            if (!logged_before) {
                EXPECT_FALSE(std::filesystem::exists("kq_inds.txt")) << ::testing::PrintToString(arguments);
                continue;
            }
            EXPECT_EQ(read_log(), "an older failure\n");
            EXPECT_EQ(std::filesystem::last_write_time("kq_inds.txt"), written);
        }
    }
}

TEST_F(Kq, ReadsStandardInputAndCarriesDateAndTimeColumns)
{
    const Outcome file = kq({"all", data_file("msft.csv")});
    const Outcome piped = kq({"all", "-"}, KQ_TOOL, data_file("msft.csv"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    write_file("bad.csv", "date,close\nd0,x\n");
    EXPECT_EQ(kq({"cmo", "-"}, KQ_TOOL, "bad.csv").err, "kq: <stdin>:2: column 2 (close): \"x\" is not a number\n");

    const std::pair<const char*, const char*> cases[] = {
        {"close,Datetime\n10,a\n11,b\n", "Datetime,close,kq_cmo\na,10,\nb,11,100\n"},
        {"TIME,close\na,10\nb,11\n", "TIME,close,kq_cmo\na,10,\nb,11,100\n"},
        {"close,timestamp\n10,a\n11,b\n", "timestamp,close,kq_cmo\na,10,\nb,11,100\n"},
        {"time,close,Date\nt0,10,d0\nt1,11,d1\n", "time,Date,close,kq_cmo\nt0,d0,10,\nt1,d1,11,100\n"},
        {"close,stamp\n10,a\n11,b\n", "close,kq_cmo\n10,\n11,100\n"},
    };
    for (const auto& [contents, expected] : cases) {
        write_file("in.csv", contents);
        const Outcome run = kq({"cmo", "--period", "1", "in.csv"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(Kq, PrintsItsVersion)
{
    const Outcome run = kq({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kq " KQ_INDS_VERSION "\n");
}

// The messages of one file's own run, as a batch words them.
std::string as_in_batch(const std::string& file, const std::string& messages)
{
    std::string worded;
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("kq: ")) << line;
        worded += "kq: " + file + ": " + line.substr(4) + "\n";
    }
    return worded;
}

// Good, flat, too short and inconsistent files at once, most of them
// refused by several exports with messages of their own: each message names
// its own file, and every output is the single run's to the byte.
TEST_F(Kq, BatchReportsEachFileAsItsOwnRunDoes)
{
    const Bars msft(data_file("msft.csv"));
    const auto slice = [&](std::size_t from, std::size_t count) {
        std::string text = msft.header + "\n";
        for (std::size_t i = from; i < from + count; ++i) text += msft.lines.at(i) + "\n";
        return text;
    };
    std::filesystem::create_directory("in");
    std::vector<std::string> files;
    const auto add = [&](const std::string& name, const std::string& contents) {
        write_file("in/" + name, contents);
        files.push_back("in/" + name);
    };
    for (int k = 0; k < 10; ++k) add("good" + std::to_string(k) + ".csv", slice(static_cast<std::size_t>(k) * 7, 120));
    for (int k = 0; k < 6; ++k) add("flat" + std::to_string(k) + ".csv", flat_bars(10 + k, 40 + k));
    for (int k = 0; k < 6; ++k)
        add("short" + std::to_string(k) + ".csv",
            slice(static_cast<std::size_t>(k), static_cast<std::size_t>(2 + 2 * k)));
    for (int k = 0; k < 2; ++k) {
        // One bar's high below its low.
        std::string text = slice(0, 60);
        const std::vector<std::string> cells = split(msft.lines.at(static_cast<std::size_t>(20 + k)));
        const std::string bar = cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[3];
        text.replace(text.find(bar), bar.size(), cells[0] + "," + cells[1] + "," + cells[3] + "," + cells[2]);
        add("inverted" + std::to_string(k) + ".csv", text);
    }

    std::string expected_err;
    std::size_t bars = 0, refusals = 0;
    std::filesystem::create_directory("single");
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        const Outcome single = kq({"all", file, "-o", "single/" + name});
        const std::string messages = as_in_batch(file, single.err);
        expected_err += messages;
        refusals += static_cast<std::size_t>(std::count(messages.begin(), messages.end(), '\n'));
        bars += Csv(read_file("single/" + name)).rows.size();
    }
    ASSERT_GT(refusals, 20u);
    expected_err += "kq: 24 files, " + std::to_string(bars) + " bars, " + std::to_string(refusals) +
                    " refusals, 0 errors; 24 written, 0 skipped, 0 not written\n";

    std::vector<std::string> arguments = {"all", "--jobs", "8", "--output-dir", "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Outcome batch = kq(arguments);
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err, expected_err);
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_EQ(read_file("out/" + name), read_file("single/" + name)) << name;
    }
}

// Refusals that all leave the same message, one right after another: each
// is still told from a success.
TEST_F(Kq, BatchTellsRepeatedRefusalsOfTheSameMessage)
{
    const Outcome single = kq({"redunhaar", "--levels", "17", data_file("msft.csv")});
    ASSERT_EQ(single.status, 2);
    std::vector<std::string> arguments = {"redunhaar", "--levels", "17", "--jobs", "8", "--output-dir", "out"};
    std::string expected;
    std::filesystem::create_directory("in");
    for (int k = 0; k < 24; ++k) {
        const std::string file = "in/" + std::to_string(k) + ".csv";
        std::filesystem::copy_file(data_file("msft.csv"), file);
        arguments.push_back(file);
        expected += as_in_batch(file, single.err) + "kq: out/" + std::to_string(k) + ".csv was not written\n";
    }
    const Outcome batch = kq(arguments);
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.err, expected + "kq: 24 files, 5976 bars, 24 refusals, 0 errors; 0 written, 0 skipped, 24 not "
                                    "written\n");
    EXPECT_TRUE(std::filesystem::is_empty("out"));
}

// 64 files on 8 threads, each refused in its own way: too short for
// different periods, flat, a bar inverted, a close below its bar or above it,
// a missing high. Every file's messages are the core's for its own bars, and
// so is every byte it writes, in every one of several runs.
TEST_F(Kq, BatchGivesEachRefusalItsOwnMessageOnEightThreads)
{
    const Bars msft(data_file("msft.csv"));
    using Edit = std::function<void(std::vector<std::string> & cells)>;
    // `count` bars of msft from `from`, the one at `at` edited.
    const auto bars_text = [&](std::size_t from, std::size_t count, std::size_t at, const Edit& edit) {
        std::string text = msft.header + "\n";
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::string> cells = split(msft.lines.at(from + i));
            if (i == at) edit(cells);
            text += join(cells);
            text += "\n";
        }
        return text;
    };
    const Edit none = [](std::vector<std::string>&) {};
    const Edit inverted = [](std::vector<std::string>& cells) { std::swap(cells[2], cells[3]); };
    const Edit close_below = [](std::vector<std::string>& cells) { cells[4] = shortest(parse_double(cells[3]) - 1); };
    const Edit close_above = [](std::vector<std::string>& cells) { cells[4] = shortest(parse_double(cells[2]) + 1); };
    const Edit no_high = [](std::vector<std::string>& cells) { cells[2] = "null"; };

    std::filesystem::create_directory("in");
    std::vector<std::string> files;
    std::string expected_err;
    std::size_t bars = 0, refusals = 0;
    std::set<std::string> messages;
    for (std::size_t k = 0; k < 64; ++k) {
        const std::size_t n = k / 8;
        std::string text;
        switch (k % 8) {
        case 0:
            text = bars_text(n * 3, 2 + n, 0, none);
            break;
        case 1:
            text = bars_text(n * 5, 10 + n, 0, none);
            break;
        case 2:
            text = flat_bars(10 + static_cast<int>(n), 30 + static_cast<int>(n));
            break;
        case 3:
            text = bars_text(n * 4, 60, 20 + n, inverted);
            break;
        case 4:
            text = bars_text(n * 4, 60, 15 + n, close_below);
            break;
        case 5:
            text = bars_text(n * 4, 60, 15 + n, close_above);
            break;
        case 6:
            text = bars_text(n * 4, 60, 12 + n, no_high);
            break;
        default:
            text = bars_text(n * 6, 40 + 3 * n, 0, none);
            break;
        }
        const std::string file = "in/" + std::to_string(k) + ".csv";
        write_file(file, text);
        files.push_back(file);
        const Outcome expected = expected_all(Bars(file, Holes::nan), false);
        const std::string worded = as_in_batch(file, expected.err);
        expected_err += worded;
        refusals += static_cast<std::size_t>(std::count(worded.begin(), worded.end(), '\n'));
        bars += Csv(expected.out).rows.size();
        std::istringstream lines(expected.err);
        for (std::string line; std::getline(lines, line);) messages.insert(line.substr(line.find(" failed: ")));
    }
    ASSERT_GE(messages.size(), 8u) << ::testing::PrintToString(messages);
    expected_err += "kq: 64 files, " + std::to_string(bars) + " bars, " + std::to_string(refusals) +
                    " refusals, 0 errors; 64 written, 0 skipped, 0 not written\n";

    std::vector<std::string> arguments = {"all", "--missing", "nan", "--jobs", "8", "--output-dir", "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    for (int run = 0; run < 4; ++run) {
        std::filesystem::remove_all("out");
        const Outcome batch = kq(arguments);
        EXPECT_EQ(batch.status, 2);
        ASSERT_EQ(without_bars(batch.err), expected_err) << "run " << run;
        for (const std::string& file : files) {
            const std::string written = read_file("out/" + std::filesystem::path(file).filename().string());
            ASSERT_TRUE(written == expected_all(Bars(file, Holes::nan), false).out) << file << ", run " << run;
        }
    }
}

TEST_F(Kq, BatchExitStatusAndWhatItWrites)
{
    const std::string good = read_file(data_file("msft.csv"));
    std::filesystem::create_directory("in");
    write_file("in/good.csv", good);
    write_file("in/short.csv", "date,close\nd0,1\nd1,2\n");
    write_file("in/bad.csv", "date,close\nd0,x\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"cmo", "in/good.csv"},
         0,
         "kq: 1 file, 249 bars, 0 refusals, 0 errors; 1 written, 0 skipped, 0 not written\n",
         {"good.csv"}},
        {{"cmo", "in/short.csv", "in/good.csv"},
         2,
         "kq: in/short.csv: kq_cmo failed: CMO::Period is too large for array size\n"
         "kq: out/short.csv was not written\n"
         "kq: 2 files, 251 bars, 1 refusal, 0 errors; 1 written, 0 skipped, 1 not written\n",
         {"good.csv"}},
        {{"cmo", "in/good.csv", "in/bad.csv", "in/none.csv", "in/short.csv"},
         1,
         "kq: in/bad.csv:2: column 2 (close): \"x\" is not a number\n"
         "kq: out/bad.csv was not written\n"
         "kq: in/none.csv: cannot open: No such file or directory\n"
         "kq: out/none.csv was not written\n"
         "kq: in/short.csv: kq_cmo failed: CMO::Period is too large for array size\n"
         "kq: out/short.csv was not written\n"
         "kq: 4 files, 251 bars, 1 refusal, 2 errors; 1 written, 0 skipped, 3 not written\n",
         {"good.csv"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("out");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--output-dir", "out"});
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator("out"))
            written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, c.written);
    }
    EXPECT_EQ(read_file("out/good.csv"), kq({"cmo", "in/good.csv"}).out);

    // Mistakes of the command line stop before any file is read.
    write_file("other.csv", good);
    std::filesystem::create_directory("elsewhere");
    write_file("elsewhere/good.csv", good);
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"cmo", "in/good.csv", "other.csv"}, "kq: several files need --output-dir DIR to write into\n"},
        {{"cmo", "-", "--output-dir", "out"}, "kq: standard input (-) has no file name to write under --output-dir\n"},
        {{"cmo", "in/good.csv", "elsewhere/good.csv", "--output-dir", "out"},
         "kq: in/good.csv and elsewhere/good.csv would both be written to out/good.csv\n"},
    };
    for (const auto& [arguments, err] : mistakes) {
        const Outcome run = kq(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
    }
    const Outcome over = kq({"cmo", "in/good.csv", "--output-dir", "in"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "kq: in/good.csv: its output in/good.csv would overwrite it\n"
                        "kq: in/good.csv was not written\n"
                        "kq: 1 file, 0 bars, 0 refusals, 1 error; 0 written, 0 skipped, 1 not written\n");
    EXPECT_EQ(read_file("in/good.csv"), good);
}

}  // namespace
}  // namespace kq::test
