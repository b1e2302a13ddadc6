// The arrays one fuzz input is called with, each followed by a guard zone:
// AddressSanitizer catches reads past the end of an input, the guard catches
// writes past out[size - 1], and a marker shows which slots a call wrote.
#ifndef KQ_INDS_FUZZ_CALL_BUFFERS_H
#define KQ_INDS_FUZZ_CALL_BUFFERS_H

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/indicator_table.h"
#include "fuzz_input.h"

namespace kq::fuzz {

inline constexpr std::uint64_t kUnwritten = 0x7FF4'0000'DEAD'BEEFull;
inline constexpr std::size_t kGuard = 16;
inline constexpr double kInputGuard = -7.5;
inline constexpr int kIntegerGuard = 12345;

[[noreturn]] inline void violation(const Call& call, const std::string& what)
{
    std::fprintf(stderr, "contract violated by %s: %s\n", describe(call).c_str(), what.c_str());
    std::abort();
}

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The first slot where two outputs differ, for reports.
inline std::string first_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (bits(a[i]) == bits(b[i])) continue;
        char text[96];
        std::snprintf(text, sizeof text, "slot %zu: %016llx against %016llx", i,
                      static_cast<unsigned long long>(bits(a[i])), static_cast<unsigned long long>(bits(b[i])));
        return text;
    }
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

template <class T> std::vector<T> guarded(const std::vector<T>& values, T fill)
{
    std::vector<T> storage(values.size() + kGuard, fill);
    std::copy(values.begin(), values.end(), storage.begin());
    return storage;
}

// The call's inputs in guarded copies, and the arguments that point at them.
class Inputs {
public:
    explicit Inputs(const Call& call) : call_(call)
    {
        for (std::size_t s = 0; s < 3; ++s) reals_[s] = original_reals_[s] = guarded(call.series[s], kInputGuard);
        integers_ = original_integers_ = guarded(call.integers, kIntegerGuard);
        const int count = real_input_count(*call.indicator);
        for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) arguments_.reals[s] = reals_[s].data();
        if (has_integer_input(*call.indicator)) arguments_.integers = integers_.data();
        arguments_.size = call.size;
        arguments_.parameters = call.params;
    }

    const api::Arguments& arguments() const { return arguments_; }

    // Inputs are only read: every element and guard as it was, bit for bit.
    void check_untouched(const char* who) const
    {
        for (std::size_t s = 0; s < 3; ++s)
            if (std::memcmp(reals_[s].data(), original_reals_[s].data(), reals_[s].size() * sizeof(double)) != 0)
                violation(call_, std::string(who) + " changed an input series");
        if (integers_ != original_integers_) violation(call_, std::string(who) + " changed the int series");
    }

private:
    const Call& call_;
    std::array<std::vector<double>, 3> reals_;
    std::array<std::vector<double>, 3> original_reals_;
    std::vector<int> integers_;
    std::vector<int> original_integers_;
    api::Arguments arguments_;
};

// What one call left: its status (a message on a refusal) and out[0, size).
struct Outcome {
    std::optional<std::string> refusal;
    std::vector<double> out;
};

// Runs `call_with(out)` on `size` marked slots and a guard zone, and fails the
// run if it writes past out[size - 1] or changes an input. `call_with`
// returns the refusal's message, or nullopt on success.
template <class CallWith> Outcome run(const Call& call, const Inputs& inputs, const char* who, CallWith&& call_with)
{
    const auto bars = static_cast<std::size_t>(std::max(call.size, 0));
    std::vector<double> out(bars + kGuard, std::bit_cast<double>(kUnwritten));
    Outcome outcome;
    outcome.refusal = call_with(out.data());
    inputs.check_untouched(who);
    for (std::size_t i = bars; i < out.size(); ++i)
        if (bits(out[i]) != kUnwritten) violation(call, std::string(who) + " wrote past out[size - 1]");
    outcome.out.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bars));
    return outcome;
}

}  // namespace kq::fuzz

#endif
