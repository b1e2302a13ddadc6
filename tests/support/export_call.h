// Shared by every export's tests: run a call in a directory of its own, see
// what it wrote to `out` and to the log file, and compare doubles bit for bit.
#ifndef KQ_INDS_TESTS_EXPORT_CALL_H
#define KQ_INDS_TESTS_EXPORT_CALL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "abi/refusal.h"
#include "core/status.h"
#include "kq_inds.h"

namespace kq::test {

inline constexpr double kNoValue = KQ_NO_VALUE;
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct CallResult {
    std::vector<double> out;
    std::optional<std::string> log;  // the whole log file, line break included
};

// Every NaN matches every NaN (payloads differ between CPUs); all other values,
// -0.0 against +0.0 included, must match bit for bit.
::testing::AssertionResult same_doubles(const std::vector<double>& actual, const std::vector<double>& expected);

// Every value bit for bit, NaN sign and payload included: what two forms of
// one computation on one processor must give.
::testing::AssertionResult identical_doubles(const std::vector<double>& actual, const std::vector<double>& expected);

// A vector of `n` copies of `value`.
std::vector<double> repeated(int n, double value);

// The values from index `from` on.
std::vector<double> tail(const std::vector<double>& values, int from);

// A call refused as the host sees it: every slot +0.0 and a log file of the
// one line `message`.
::testing::AssertionResult refused(const CallResult& result, const std::string& message);

// A core call taken the way the exports take it: a refusal zeroes `out` and
// writes the log, so a forced kernel can be held against an export.
inline void as_export(const Status& status, double* out, int size)
{
    if (!status) abi::refuse(out, size, status);
}

// The log file lives in the current directory, so each test gets a fresh one.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Removes any old log, then runs `call(out)` with room for `size` slots
    // followed by guard slots. Fails the test if a slot is left unwritten or a
    // guard slot is touched.
    template <class Call> CallResult call(int size, Call&& call_export)
    {
        std::vector<double> buffer = prepare_buffer(size);
        call_export(buffer.data());
        return finish(size, std::move(buffer));
    }

    static std::optional<std::string> read_log();
    static void write_log(const std::string& contents);

private:
    std::vector<double> prepare_buffer(int size);
    CallResult finish(int size, std::vector<double> buffer);

    std::filesystem::path previous_dir_;
    std::filesystem::path dir_;
};

}  // namespace kq::test

#endif
