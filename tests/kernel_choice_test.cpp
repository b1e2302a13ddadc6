// KQ_INDS_KERNEL: what each setting chooses, what a wrong one says, and that
// every kernel it can force gives the same bits for every indicator. The
// choice is made once per process, so each setting runs kernel_bits (the
// indicators on NaN-heavy bars) as a child process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emulation.h"
#include "simd/kernel.h"

namespace kq {
namespace {

// The two streams of one finished child, kept apart because the tests require stderr to be empty
// on some settings and to hold the complaint on others. Both stay empty if the command could not
// be started.
struct ChildRun {
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// kernel_bits with KQ_INDS_KERNEL set to `setting`, or unset for nullopt.
ChildRun run_kernel_bits(const std::optional<std::string>& setting, const char* argument = "")
{
    // The process id keeps test processes running at the same time from sharing a file. Runs
    // within one process follow each other, so they can reuse the name.
    const std::filesystem::path err_path =
        std::filesystem::temp_directory_path() / ("kq_inds_kernel_bits_" + std::to_string(::getpid()) + ".err");
    // The quotes keep an empty setting, or one ending in a space such as "avx2 ", as one exact
    // value through the shell; a setting must not itself contain a single quote. `env -u` drops a
    // value inherited from the environment the tests run in.
    const std::string environment = setting ? "env KQ_INDS_KERNEL='" + *setting + "' " : "env -u KQ_INDS_KERNEL ";
    // The macros join by literal concatenation, so both must be string literals. Only stdout goes
    // to the pipe.
    const std::string command =
        environment + KQ_INDS_EMULATOR "'" KQ_INDS_KERNEL_BITS "' " + argument + " 2>'" + err_path.string() + "'";
    ChildRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[1 << 16];
    // Reads to end of file before the pipe is closed, so the child can write all its output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code, hence the macros. ASSERT_ macros cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " ended with status " << status;
    run.err = read_file(err_path);
    std::filesystem::remove(err_path);
    return run;
}

// getline drops the newline, so a last line with or without one gives the same result.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string chosen_line(Kernel kernel) { return "kernel " + std::string(kernel_name(kernel)); }

// Where two runs' lines part: the call, and the first slot that differs.
std::string difference(const std::string& actual, const std::string& expected)
{
    const std::size_t colon = expected.find(':');
    const std::string call = expected.substr(0, colon);
    // The prefix up to and including the colon must match before the words after it can be
    // compared.
    if (actual.compare(0, colon + 1, expected, 0, colon + 1) != 0) return "the calls differ: " + actual.substr(0, 80);
    std::istringstream a(actual.substr(colon + 1));
    std::istringstream e(expected.substr(colon + 1));
    std::string a_word;
    std::string e_word;
    // The first word after the colon is the status, so counting starts at -1. For "f: 0 a b"
    // expected and "f: 0 a c" actual, the result is "f: slot 1 c against b".
    for (int slot = -1; e >> e_word; ++slot) {
        if (!(a >> a_word) || a_word != e_word)
            return call + ": " + (slot < 0 ? "status " : "slot " + std::to_string(slot) + " ") + a_word + " against " +
                   e_word;
    }
    // Reached when every expected word matched, so the lines differ in spacing or in extra words
    // at the end of the actual one.
    return call + ": " + actual.substr(colon + 1, 120);
}

TEST(KernelChoice, EverySettingGivesTheSameBitsForEveryIndicator)
{
    const ChildRun reference = run_kernel_bits("reference");
    const std::vector<std::string> expected = lines_of(reference.out);
    // The first line names the kernel and the calls follow; without a call the comparisons below
    // would pass on nothing.
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(expected[0], chosen_line(Kernel::reference));
    for (const Kernel kernel : all_kernels()) {
        const std::string name(kernel_name(kernel));
        const ChildRun run = run_kernel_bits(name);
        const std::vector<std::string> actual = lines_of(run.out);
        // Must stop here on a mismatch, since the loop indexes both vectors by the same i.
        ASSERT_EQ(actual.size(), expected.size()) << name;
        if (kernel_runs_here(kernel)) {
            EXPECT_EQ(actual[0], chosen_line(kernel));
            EXPECT_EQ(run.err, "") << name;
        }
        else {
            EXPECT_EQ(actual[0], chosen_line(fastest_kernel())) << name << " does not run here";
        }
        int differing = 0;
        for (std::size_t i = 1; i < expected.size(); ++i)
            if (actual[i] != expected[i] && ++differing <= 5)
                ADD_FAILURE() << "KQ_INDS_KERNEL=" << name << " against reference, "
                              << difference(actual[i], expected[i]);
        EXPECT_EQ(differing, 0) << "calls whose output under KQ_INDS_KERNEL=" << name << " is not the reference's";
    }
}

// Unset or empty: the fastest, and nothing said.
TEST(KernelChoice, NoSettingTakesTheFastestSilently)
{
    for (const std::optional<std::string>& setting : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const ChildRun run = run_kernel_bits(setting, "--choice");
        EXPECT_EQ(run.out, chosen_line(fastest_kernel()) + "\n") << setting.value_or("(unset)");
        EXPECT_EQ(run.err, "") << setting.value_or("(unset)");
    }
}

// One line on stderr naming the setting, what is wrong with it and the
// kernel used instead; the run goes on with the fastest.
TEST(KernelChoice, UnknownNameIsReportedAndTheFastestUsed)
{
    // Wrong case, a trailing space, a prefix and a list: a name has to match whole and exactly.
    for (const std::string setting : {"bogus", "AVX2", "avx2 ", "sse", "reference,avx2"}) {
        const ChildRun run = run_kernel_bits(setting, "--choice");
        EXPECT_EQ(run.out, chosen_line(fastest_kernel()) + "\n") << setting;
        // The same choice made in this process supplies the text to look for in the child's
        // stderr, so the wording is not repeated here.
        const KernelChoice choice = choose_kernel(setting.c_str());
        ASSERT_NE(choice.complaint, nullptr) << setting;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        EXPECT_NE(run.err.find("KQ_INDS_KERNEL=" + setting), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(choice.complaint), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("using " + std::string(kernel_name(fastest_kernel()))), std::string::npos) << run.err;
    }
}

TEST(KernelChoice, UnavailableKernelIsReportedAndTheFastestUsed)
{
    bool any = false;
    for (const Kernel kernel : all_kernels()) {
        if (kernel_runs_here(kernel)) continue;
        any = true;
        const std::string name(kernel_name(kernel));
        const KernelChoice choice = choose_kernel(name.c_str());
        EXPECT_EQ(choice.kernel, fastest_kernel()) << name;
        ASSERT_NE(choice.complaint, nullptr) << name;
        const ChildRun run = run_kernel_bits(name, "--choice");
        EXPECT_EQ(run.out, chosen_line(fastest_kernel()) + "\n") << name;
        EXPECT_NE(run.err.find("KQ_INDS_KERNEL=" + name), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(choice.complaint), std::string::npos) << run.err;
    }
    // Where no kernel is unavailable the loop checked nothing, so the test reports a skip rather
    // than a pass.
    if (!any) GTEST_SKIP() << "every kernel runs on this processor and build";
}

// Calls choose_kernel directly with the setting as an argument, so many settings can be tried in
// one process.
TEST(KernelChoice, ChooseKernelHonoursEachNameThatRunsHere)
{
    // Settings that name no kernel: null and empty count as no setting and draw no complaint, the
    // others do.
    const struct {
        const char* setting;
        bool complains;
    } unnamed[] = {{nullptr, false}, {"", false}, {"bogus", true}, {"AVX2", true}, {" sse2", true}, {"fastest", true}};
    for (const auto& c : unnamed) {
        const KernelChoice choice = choose_kernel(c.setting);
        EXPECT_EQ(choice.kernel, fastest_kernel()) << (c.setting ? c.setting : "nullptr");
        EXPECT_EQ(choice.complaint != nullptr, c.complains) << (c.setting ? c.setting : "nullptr");
    }
    for (const Kernel kernel : all_kernels()) {
        const std::string name(kernel_name(kernel));
        EXPECT_EQ(kernel_named(name), kernel);
        const KernelChoice choice = choose_kernel(name.c_str());
        EXPECT_EQ(choice.kernel, kernel_runs_here(kernel) ? kernel : fastest_kernel()) << name;
        // A complaint is absent exactly when the named kernel runs here.
        EXPECT_EQ(choice.complaint == nullptr, kernel_runs_here(kernel)) << name;
    }
}

}  // namespace
}  // namespace kq
