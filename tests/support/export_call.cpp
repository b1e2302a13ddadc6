#include "export_call.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kq::test {

namespace {

// A signalling NaN no export computes: a slot still holding it was not written.
constexpr std::uint64_t kUnwrittenBits = 0x7FF4'0000'DEAD'BEEFull;
constexpr int kGuardSlots = 8;

std::string describe(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016" PRIX64 ")", value, std::bit_cast<std::uint64_t>(value));
    return text;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_double(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return same_bits(a, b);
}

template <class Same>
::testing::AssertionResult compare_doubles(const std::vector<double>& actual, const std::vector<double>& expected,
                                           Same same)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!same(actual[i], expected[i]))
            return ::testing::AssertionFailure()
                   << "slot " << i << " is " << describe(actual[i]) << ", expected " << describe(expected[i]);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult same_doubles(const std::vector<double>& actual, const std::vector<double>& expected)
{
    return compare_doubles(actual, expected, same_double);
}

::testing::AssertionResult identical_doubles(const std::vector<double>& actual, const std::vector<double>& expected)
{
    return compare_doubles(actual, expected, same_bits);
}

std::vector<double> repeated(int n, double value) { return std::vector<double>(static_cast<std::size_t>(n), value); }

std::vector<double> tail(const std::vector<double>& values, int from)
{
    return std::vector<double>(values.begin() + from, values.end());
}

::testing::AssertionResult refused(const CallResult& result, const std::string& message)
{
    const ::testing::AssertionResult zeroed =
        same_doubles(result.out, repeated(static_cast<int>(result.out.size()), 0.0));
    const std::optional<std::string> expected_log = message + "\n";
    if (zeroed && result.log == expected_log) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (!zeroed) failure << "the output is not all +0.0: " << zeroed.message() << "; ";
    return failure << "the log is " << ::testing::PrintToString(result.log) << ", expected "
                   << ::testing::PrintToString(expected_log);
}

void ExportTest::SetUp()
{
    previous_dir_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kq_inds_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

void ExportTest::TearDown()
{
    std::filesystem::current_path(previous_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::optional<std::string> ExportTest::read_log()
{
    std::ifstream file("kq_inds.txt", std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void ExportTest::write_log(const std::string& contents) { std::ofstream("kq_inds.txt", std::ios::binary) << contents; }

std::vector<double> ExportTest::prepare_buffer(int size)
{
    std::error_code ignored;
    std::filesystem::remove("kq_inds.txt", ignored);
    const std::size_t slots = static_cast<std::size_t>(size > 0 ? size : 0) + kGuardSlots;
    return std::vector<double>(slots, std::bit_cast<double>(kUnwrittenBits));
}

CallResult ExportTest::finish(int size, std::vector<double> buffer)
{
    const std::size_t slots = static_cast<std::size_t>(size > 0 ? size : 0);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool unwritten = std::bit_cast<std::uint64_t>(buffer[i]) == kUnwrittenBits;
        if (i < slots)
            EXPECT_FALSE(unwritten) << "slot " << i << " was not written";
        else
            EXPECT_TRUE(unwritten) << "guard slot " << i - slots << " past the output was written";
    }
    buffer.resize(slots);
    return CallResult{std::move(buffer), read_log()};
}

}  // namespace kq::test
