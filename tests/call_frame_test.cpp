// The failure path and the log file, seen through an export.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "abi/refusal.h"
#include "core/no_value.h"
#include "export_call.h"
#include "kq_inds.h"

namespace kq::test {
namespace {

// The log is compared whole, so the expected text includes the newline that ends its one line.
constexpr const char* kTooLarge = "CMO::Period is too large for array size\n";
constexpr const char* kZero = "CMO::Passed in Array Size OR CMO Period is Zero\n";

std::vector<double> series{10, 11, 10, 10, 12, 11};

// A first value needs period + 1 bars, so 6 bars refuse period 6. The same bars with period 2 give
// the successful call below.
void failing_cmo(double* out) { kq_cmo(series.data(), 6, 6, out); }
void zero_period_cmo(double* out) { kq_cmo(series.data(), 6, 0, out); }
void good_cmo(double* out) { kq_cmo(series.data(), 6, 2, out); }

using CallFrame = ExportTest;

TEST(NoValue, HasTheHostsBitPattern)
{
    // The bits are compared, not the values, so that a neighbouring double or another encoding
    // cannot pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NO_VALUE), 0x47EFF933C78CDFADull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(KQ_NO_VALUE), 0x47EFF933C78CDFADull);
}

TEST(FillZero, WritesPositiveZeroOverNAndNothingElse)
{
    // The 7.0 lies one past the count of 3, so an overrun would show there.
    std::vector<double> out{-0.0, kNaN, 5.0, 7.0};
    abi::fill_zero(out.data(), 3);
    EXPECT_TRUE(same_doubles(out, {0.0, 0.0, 0.0, 7.0}));
    // A count of zero or below writes nothing. Converted to an unsigned type, -4 would become a
    // huge count.
    abi::fill_zero(out.data(), 0);
    abi::fill_zero(out.data(), -4);
    EXPECT_TRUE(same_doubles(out, {0.0, 0.0, 0.0, 7.0}));
}

TEST_F(CallFrame, FailureZeroesEverySlotAndWritesOneLine)
{
    const CallResult result = call(6, failing_cmo);
    EXPECT_TRUE(same_doubles(result.out, repeated(6, 0.0)));
    EXPECT_EQ(result.log, kTooLarge);
}

TEST_F(CallFrame, FailureWithSizeZeroStillLogs)
{
    // With no output slots, the log is the only sign that the call failed.
    const CallResult result = call(0, [](double* out) { kq_cmo(series.data(), 0, 3, out); });
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(result.log, kZero);
}

TEST_F(CallFrame, EachFailureReplacesTheLog)
{
    // The two failures give different messages, so the log shows which call wrote last and that
    // neither older text nor the first message remains.
    write_log("an older line\nand another\n");
    std::vector<double> out(6);
    failing_cmo(out.data());
    zero_period_cmo(out.data());
    EXPECT_EQ(read_log(), kZero);
}

TEST_F(CallFrame, SuccessLeavesTheLogAsItWas)
{
    std::vector<double> out(6);
    failing_cmo(out.data());
    good_cmo(out.data());
    EXPECT_EQ(read_log(), kTooLarge);
}

TEST_F(CallFrame, SuccessCreatesNoLog)
{
    const CallResult result = call(6, good_cmo);
    EXPECT_EQ(result.log, std::nullopt);
}

// Root ignores permission bits, so the log is made unopenable by putting a
// directory in its place.
TEST_F(CallFrame, UnopenableLogIsSkippedAndOutputStillZeroed)
{
    std::filesystem::create_directory("kq_inds.txt");
    // Starting from 1.0 makes the zeros the call's own work.
    std::vector<double> out(6, 1.0);
    failing_cmo(out.data());
    EXPECT_TRUE(same_doubles(out, repeated(6, 0.0)));
    EXPECT_TRUE(std::filesystem::is_directory("kq_inds.txt"));
    EXPECT_TRUE(std::filesystem::is_empty("kq_inds.txt"));
}

}  // namespace
}  // namespace kq::test
