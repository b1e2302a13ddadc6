// kq end to end: the built tool, run as a user runs it, checked against the
// library's own functions called directly on the same bars. Every case names
// its export and is skipped while the export table has no row for it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export_call.h"
#include "kq_inds.h"

namespace kq::test {
namespace {

struct ExportRow {
    std::string name;
    std::string symbol;
};

const std::vector<ExportRow>& export_table()
{
    static const std::vector<ExportRow> rows = {
#define KQ_EXPORT(ordinal, name, itanium, microsoft) {#name, itanium},
#include "export_table.inc"
#undef KQ_EXPORT
    };
    return rows;
}

const ExportRow* find_export(const std::string& name)
{
    for (const ExportRow& row : export_table())
        if (row.name == name) return &row;
    return nullptr;
}

#define SKIP_UNLESS_EXPORTED(name)                                                                                     \
    if (find_export(name) == nullptr) GTEST_SKIP() << (name) << " is not in the export table yet"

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

double parse_double(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(!text.empty() && *end == '\0') << '"' << text << "\" is not a number";
    return value;
}

std::string data_file(const std::string& name) { return std::string(KQ_DATA_DIR) + "/" + name; }

// A bundled file of bars, read here independently of kq's own reader.
struct Bars {
    std::string header;
    std::vector<std::string> lines;
    std::vector<double> open, high, low, close, volume;
    std::vector<int> cycles;  // for the cycle column that cycle_file() adds
    int size = 0;

    explicit Bars(const std::string& file)
    {
        std::istringstream stream(read_file(file));
        std::getline(stream, header);
        EXPECT_EQ(header, "date,open,high,low,close,volume");
        for (std::string line; std::getline(stream, line);) {
            const std::vector<std::string> cells = split(line);
            open.push_back(parse_double(cells.at(1)));
            high.push_back(parse_double(cells.at(2)));
            low.push_back(parse_double(cells.at(3)));
            close.push_back(parse_double(cells.at(4)));
            volume.push_back(parse_double(cells.at(5)));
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

// A call of the library's own function, linked into this test, on copies of
// the bars' columns (the exports take pointers to data they may write).
using Direct = std::function<void(const Bars&, double* out)>;
using Column = std::vector<double> Bars::*;

Direct cmo(Column series, int period)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> values = b.*series;
        kq_cmo(values.data(), b.size, period, out);
    };
}

// The same cycle at every bar.
Direct dcycle_cmo(Column series, int cycle)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> values = b.*series;
        std::vector<int> cycles(values.size(), cycle);
        kq_dCycleCmo(values.data(), cycles.data(), b.size, out);
    };
}

Direct dcycle_cmo_on_the_cycle_column(Column series)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> values = b.*series;
        std::vector<int> cycles = b.cycles;
        kq_dCycleCmo(values.data(), cycles.data(), b.size, out);
    };
}

// kq_demark, kq_rwihi or kq_rwilo.
Direct high_low(decltype(&kq_demark) function, int period)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> high = b.high, low = b.low;
        function(high.data(), low.data(), b.size, period, out);
    };
}

Direct mo(int period, int resolution)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> high = b.high, low = b.low, close = b.close;
        kq_mo(high.data(), low.data(), close.data(), b.size, period, resolution, out);
    };
}

Direct reactivity(Column third, int period)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> high = b.high, low = b.low, values = b.*third;
        kq_reactivity(high.data(), low.data(), values.data(), b.size, period, out);
    };
}

Direct redunhaar(Column series, int scale, int levels)
{
    return [=](const Bars& b, double* out) {
        std::vector<double> values = b.*series;
        kq_redunhaar(values.data(), b.size, scale, levels, out);
    };
}

// Runs in the fixture's own directory, which is also where both the library
// called directly and the one kq loads write their log file.
class Kq : public ExportTest {
protected:
    static Outcome kq(const std::vector<std::string>& arguments, const std::string& tool = KQ_TOOL,
                      const std::string& input = "/dev/null")
    {
        std::string command = shell_quoted(tool);
        for (const std::string& argument : arguments) command.append(" ").append(shell_quoted(argument));
        command += " >kq.stdout 2>kq.stderr <" + shell_quoted(input);
        const int raw = std::system(command.c_str());
        Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("kq.stdout"), read_file("kq.stderr")};
        std::filesystem::remove("kq.stdout");
        std::filesystem::remove("kq.stderr");
        return run;
    }

    std::vector<double> direct(const Bars& bars, const Direct& call_export)
    {
        return call(bars.size, [&](double* out) { call_export(bars, out); }).out;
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
        {"kq_demark", {"high", "low"}, high_low(kq_demark, 14)},
        {"kq_mo", {"high", "low", "close"}, mo(10, 20)},
        {"kq_reactivity", {"high", "low", "volume"}, reactivity(&Bars::volume, 14)},
        {"kq_redunhaar", {"close"}, redunhaar(&Bars::close, 4, 4)},
        {"kq_rwihi", {"high", "low"}, high_low(kq_rwihi, 14)},
        {"kq_rwilo", {"high", "low"}, high_low(kq_rwilo, 14)},
    };
    return table;
}

const Defaults* find_defaults(const std::string& name)
{
    for (const Defaults& entry : defaults())
        if (entry.name == name) return &entry;
    return nullptr;
}

// date, the inputs in the file's order, one column per export in table order.
TEST_F(Kq, AllHasOneColumnPerExport)
{
    const Outcome run = kq({"all", data_file("msft.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {"date"};
    for (const std::string input : {"open", "high", "low", "close", "volume"}) {
        bool used = false;
        for (const ExportRow& row : export_table()) {
            const Defaults* entry = find_defaults(row.name);
            ASSERT_NE(entry, nullptr) << row.name << " has no test case here";
            for (const std::string& name : entry->inputs) used = used || name == input;
        }
        if (used) expected.push_back(input);
    }
    for (const ExportRow& row : export_table()) expected.push_back(row.name);
    const Csv csv(run.out);
    EXPECT_EQ(csv.header, expected);
    ASSERT_EQ(csv.rows.size(), 249u);
    EXPECT_EQ(csv.rows.front().front(), "2000-09-27");
    EXPECT_EQ(csv.rows.back().front(), "2001-09-27");
    const Bars bars(data_file("msft.csv"));
    for (std::size_t c = 1; c < expected.size() - export_table().size(); ++c)
        EXPECT_TRUE(same_doubles(csv.doubles(expected[c], false), bars.column(expected[c]))) << expected[c];
}

void PrintTo(const Defaults& entry, std::ostream* os) { *os << entry.name; }

class KqAll : public Kq, public ::testing::WithParamInterface<Defaults> {};

// Bit for bit through the printed text, with and without --raw.
TEST_P(KqAll, MatchesDirectCallsWithTheDefaults)
{
    const Defaults& entry = GetParam();
    SKIP_UNLESS_EXPORTED(entry.name);
    for (const char* file : {"msft.csv", "ttrc.csv"}) {
        const Bars bars(data_file(file));
        const std::vector<double> expected = direct(bars, entry.call);
        ASSERT_EQ(read_log(), std::nullopt) << file;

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
         high_low(kq_demark, 5)},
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
        {"rwihi", "kq_rwihi", {"rwihi", "--period", "8"}, {"date", "high", "low", "kq_rwihi"}, high_low(kq_rwihi, 8)},
        {"rwilo", "kq_rwilo", {"rwilo", "--period", "8"}, {"date", "high", "low", "kq_rwilo"}, high_low(kq_rwilo, 8)},
    };
    return table;
}

void PrintTo(const Command& command, std::ostream* os) { *os << command.label; }

class KqCommand : public Kq, public ::testing::WithParamInterface<Command> {};

TEST_P(KqCommand, MatchesADirectCall)
{
    const Command& command = GetParam();
    SKIP_UNLESS_EXPORTED(command.name);
    const Bars bars(data_file("msft.csv"));
    write_file("bars.csv", bars.cycle_file());
    const std::vector<double> expected = direct(bars, command.call);
    ASSERT_EQ(read_log(), std::nullopt);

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

// Arguments the library refuses.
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
        {"kq_demark", {"demark", "--period", "249"}, high_low(kq_demark, 249)},
        {"kq_mo", {"mo", "--resolution", "2"}, mo(10, 2)},
        {"kq_reactivity", {"reactivity", "--period", "0"}, reactivity(&Bars::volume, 0)},
        {"kq_redunhaar", {"redunhaar", "--levels", "17"}, redunhaar(&Bars::close, 4, 17)},
        {"kq_rwihi", {"rwihi", "--period", "0"}, high_low(kq_rwihi, 0)},
        {"kq_rwilo", {"rwilo", "--period", "1000"}, high_low(kq_rwilo, 1000)},
    };
    return table;
}

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class KqRefusal : public Kq, public ::testing::WithParamInterface<Refusal> {};

// The library's own message, exit status 2, no output; the log file is the
// library's and holds what it wrote.
TEST_P(KqRefusal, ReportsTheLoggedMessage)
{
    const Refusal& refusal = GetParam();
    SKIP_UNLESS_EXPORTED(refusal.name);
    const Bars bars(data_file("msft.csv"));
    const std::vector<double> out = direct(bars, refusal.call);
    ASSERT_TRUE(same_doubles(out, repeated(bars.size, 0.0)));
    const std::optional<std::string> log = read_log();
    ASSERT_TRUE(log && log->ends_with("\n"));
    const std::string message = log->substr(0, log->size() - 1);

    write_log("an older failure\n");
    std::vector<std::string> arguments = refusal.arguments;
    arguments.insert(arguments.end(), {data_file("msft.csv"), "--output", "out.csv"});
    const Outcome run = kq(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: " + refusal.name + " failed: " + message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists("out.csv"));
    EXPECT_EQ(read_log(), message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Exports, KqRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& test_case) { return test_case.param.name; });

// All +0.0 is the failure, whatever the log held before.
TEST_F(Kq, ReportsAFailureWhoseMessageWasAlreadyLogged)
{
    write_log("CMO::Period is too large for array size\n");
    const Outcome run = kq({"cmo", "--period", "300", data_file("msft.csv")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: kq_cmo failed: CMO::Period is too large for array size\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(Kq, SuccessLeavesTheLogAlone)
{
    write_log("an older failure\n");
    const std::filesystem::file_time_type written = std::filesystem::last_write_time("kq_inds.txt");
    const Outcome run = kq({"all", data_file("msft.csv"), "--output", "all.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_log(), "an older failure\n");
    EXPECT_EQ(std::filesystem::last_write_time("kq_inds.txt"), written);
}

// The detail of a constant series is +0.0 at every bar: a result, not a failure.
TEST_F(Kq, ZerosThatAreAResult)
{
    SKIP_UNLESS_EXPORTED("kq_redunhaar");
    write_log("an older failure\n");
    write_file("flat.csv", "date,close\nd1,5\nd2,5\nd3,5\nd4,5\nd5,5\n");
    const Outcome run = kq({"redunhaar", "--scale", "0", "--levels", "1", "flat.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "date,close,kq_redunhaar\nd1,5,0\nd2,5,0\nd3,5,0\nd4,5,0\nd5,5,0\n");
    EXPECT_EQ(read_log(), "an older failure\n");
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

// Columns by name in any order or case, extra columns, quotes, CRLF, blank lines.
TEST_F(Kq, ReadsCsvAsWritten)
{
    write_file("bars.csv", "\xEF\xBB\xBFnote,Close,Date\r\n\"a, b\",10,d0\r\n\r\nx,\"11\",d1\r\n y , 10.5 ,d2\r\n");
    const Outcome run = kq({"cmo", "--period", "1", "bars.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Date,Close,kq_cmo\nd0,10,\nd1,11,100\nd2,10.5,-100\n");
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
         "in.csv:1: no column \"open\" in the header (date,close)"},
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
        if (c.arguments.front() == "dcyclecmo" && find_export("kq_dCycleCmo") == nullptr) continue;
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

TEST_F(Kq, NamesTheLibraryItCannotLoad)
{
    const Outcome chosen = kq({"--library", "nowhere/libkq_inds.so", "all", data_file("msft.csv")});
    EXPECT_EQ(chosen.status, 1);
    EXPECT_TRUE(chosen.err.starts_with("kq: cannot load the library nowhere/libkq_inds.so: ")) << chosen.err;
    EXPECT_EQ(chosen.out, "");

    // By default the one beside kq: a copy of kq alone in a directory finds none.
    std::filesystem::copy_file(KQ_TOOL, "kq");
    const Outcome beside = kq({"all", data_file("msft.csv")}, "./kq");
    EXPECT_EQ(beside.status, 1);
    const std::string expected =
        (std::filesystem::canonical(std::filesystem::current_path()) / KQ_LIBRARY_FILE_NAME).string();
    EXPECT_TRUE(beside.err.starts_with("kq: cannot load the library " + expected + ": ")) << beside.err;
}

TEST_F(Kq, PrintsTheProjectVersion)
{
    const Outcome run = kq({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kq " KQ_INDS_VERSION "\n");
}

// An installed kq sits apart from the library, which the loader finds by its
// SONAME; one beside kq still comes first.
TEST_F(Kq, FallsBackToTheLoadersSearch)
{
    std::filesystem::copy_file(KQ_TOOL, "kq");
    const Outcome in_place = kq({"all", data_file("msft.csv")});
    ASSERT_EQ(in_place.status, 0) << in_place.err;

    const std::string library_dir = std::filesystem::path(KQ_TOOL).parent_path().string();
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", library_dir.c_str(), 1), 0);
    const Outcome installed = kq({"all", data_file("msft.csv")}, "./kq");
    std::filesystem::copy_file(KQ_STUB_LIBRARY, KQ_LIBRARY_FILE_NAME);
    const Outcome beside = kq({"all", data_file("msft.csv")}, "./kq");
    unsetenv("LD_LIBRARY_PATH");

    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out, in_place.out);
    EXPECT_EQ(beside.status, 1);
    EXPECT_TRUE(beside.err.find(" has no symbol ") != std::string::npos) << beside.err;
}

TEST_F(Kq, NamesTheSymbolItCannotFind)
{
    for (const ExportRow& row : export_table()) {
        const Outcome run = kq({"--library", KQ_STUB_LIBRARY, row.name, data_file("msft.csv")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kq: the library " KQ_STUB_LIBRARY " has no symbol " + row.symbol + " (" + row.name + ")\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Kq, ListsEveryExport)
{
    const Outcome list = kq({"list"});
    EXPECT_EQ(list.status, 0);
    const Outcome help = kq({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const ExportRow& row : export_table()) {
        EXPECT_NE(list.out.find(row.name + " (kq "), std::string::npos) << row.name;
        EXPECT_NE(help.out.find(", " + row.name + " "), std::string::npos) << row.name;
        const Outcome command_help = kq({row.name, "--help"});
        EXPECT_EQ(command_help.status, 0);
        EXPECT_NE(command_help.out.find("FILE"), std::string::npos) << row.name;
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

    // The library's own NaN rules, exactly as a direct call gives them.
    const Outcome nan = kq({"cmo", "--period", "2", "--missing", "nan", "in.csv"});
    EXPECT_EQ(nan.status, 0) << nan.err;
    const Csv nan_csv(nan.out);
    EXPECT_EQ(nan_csv.rows.at(2).at(1), "nan");
    std::vector<double> close = {10, 11, kNaN, 10, 12, 11};
    const std::vector<double> expected = call(6, [&](double* out) { kq_cmo(close.data(), 6, 2, out); }).out;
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
    SKIP_UNLESS_EXPORTED("kq_dCycleCmo");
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
    SKIP_UNLESS_EXPORTED("kq_mo");
    write_file("flat.csv", flat_bars(5, 60));
    const Bars bars("flat.csv");
    const Outcome run = kq({"all", "flat.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kq: kq_mo failed: Mobility Oscillator::Highest is equal to or lower than Lowest\n");
    const Csv csv(run.out);
    ASSERT_EQ(csv.rows.size(), 60u);
    for (const ExportRow& row : export_table()) {
        if (row.name == "kq_mo") {
            for (const std::vector<std::string>& cells : csv.rows) EXPECT_EQ(cells.at(csv.index("kq_mo")), "");
            continue;
        }
        EXPECT_TRUE(same_doubles(csv.doubles(row.name, false), direct(bars, find_defaults(row.name)->call)))
            << row.name;
    }
    // A single indicator keeps the rule of writing nothing.
    const Outcome mo = kq({"mo", "flat.csv", "-o", "mo.csv"});
    EXPECT_EQ(mo.status, 2);
    EXPECT_FALSE(std::filesystem::exists("mo.csv"));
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
    expected_err +=
        "kq: 24 files, " + std::to_string(bars) + " bars, " + std::to_string(refusals) + " refusals, 0 errors\n";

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
    SKIP_UNLESS_EXPORTED("kq_redunhaar");
    const Outcome single = kq({"redunhaar", "--levels", "17", data_file("msft.csv")});
    ASSERT_EQ(single.status, 2);
    std::vector<std::string> arguments = {"redunhaar", "--levels", "17", "--jobs", "8", "--output-dir", "out"};
    std::string expected;
    std::filesystem::create_directory("in");
    for (int k = 0; k < 24; ++k) {
        const std::string file = "in/" + std::to_string(k) + ".csv";
        std::filesystem::copy_file(data_file("msft.csv"), file);
        arguments.push_back(file);
        expected += as_in_batch(file, single.err);
    }
    const Outcome batch = kq(arguments);
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.err, expected + "kq: 24 files, 5976 bars, 24 refusals, 0 errors\n");
    EXPECT_TRUE(std::filesystem::is_empty("out"));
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
        {{"cmo", "in/good.csv"}, 0, "kq: 1 file, 249 bars, 0 refusals, 0 errors\n", {"good.csv"}},
        {{"cmo", "in/short.csv", "in/good.csv"},
         2,
         "kq: in/short.csv: kq_cmo failed: CMO::Period is too large for array size\n"
         "kq: 2 files, 251 bars, 1 refusal, 0 errors\n",
         {"good.csv"}},
        {{"cmo", "in/good.csv", "in/bad.csv", "in/none.csv", "in/short.csv"},
         1,
         "kq: in/bad.csv:2: column 2 (close): \"x\" is not a number\n"
         "kq: in/none.csv: cannot open: No such file or directory\n"
         "kq: in/short.csv: kq_cmo failed: CMO::Period is too large for array size\n"
         "kq: 4 files, 251 bars, 1 refusal, 2 errors\n",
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
                        "kq: 1 file, 0 bars, 0 refusals, 1 error\n");
    EXPECT_EQ(read_file("in/good.csv"), good);
}

}  // namespace
}  // namespace kq::test
