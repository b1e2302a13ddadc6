// Every line the library may write to its log, as a host sees it.
#ifndef KQ_INDS_FUZZ_KNOWN_MESSAGES_H
#define KQ_INDS_FUZZ_KNOWN_MESSAGES_H

#include <algorithm>
#include <regex>
#include <string>
#include <string_view>

namespace kq::fuzz {

// A line counts as known when it equals one of these entries in full or fits the single numbered
// pattern tried after them. Entries are compared character for character, unusual spellings
// included, so an entry and the text the library writes have to change together.
inline constexpr std::string_view kKnownMessages[] = {
    "CMO::Passed in Array Size OR CMO Period is Zero",
    "CMO::Period is too large for array size",
    "CMO::Positive Momentum Array Memory Allocation Failure",
    "CMO::Negative Momentum Array Memory Allocation Failure",
    "DCYCLE_CMO::Passed in Array Size is Zero",
    "DCYCLE_CMO::Computed Period is Zero",
    "DCYCLE_CMO::Positive Momentum Array Memory Allocation Failure",
    "DCYCLE_CMO::Negative Meomentum Array Memory Allocation Failure",
    "TDREI::Passed in Array Size OR CMO Period is Zero",
    "TDREI::Period is too large for array size",
    "TDREI::High Array Memory Allocation Failure",
    "TDREI::Low Array Memory Allocation Failure",
    "RWIHI::Passed in Array Size OR CMO Period is Zero",
    "RWIHI::Period is too large for array size",
    "RWIHI::Low Array Memory Allocation Failure",
    "RWIHI::High Low Diff Array Memory Allocation Failure",
    "RWILO::Passed in Array Size OR CMO Period is Zero",
    "RWILO::Period is too large for array size",
    "RWILO::Low Array Memory Allocation Failure",
    "RWILO::High Low Diff Array Memory Allocation Failure",
    "REACTIVITY::Passed in Array Size OR Period is Zero",
    "REACTIVITY::Period is too large for array size",
    "REACTIVITY::Memory Allocation Error",
    "Mobility Oscillator::Period is too snall",
    "Mobility Oscillator::Resolution specified is too small",
    "Mobility Oscillator::High Array Memory Allocation Error",
    "Mobility Oscillator::Low Array Memory Allocation Error",
    "Mobility Oscillator::Boundary Array Memory Allocation Error",
    "Mobility Oscillator::CPDF Array Memory Allocation Error",
    "Mobility Oscillator::PDF Array Memory Allocation Error",
    "Mobility Oscillator::T Matrix Memory Allocation Error",
    "Mobility Oscillator::Highest is equal to or lower than Lowest",
    "Mobility Oscillator::High is less than low",
    "Mobility Oscillator::CPDF(last) is not 1.0",
    "Mobility Oscillator::Array sizes passed to get_bin_value do not match",
    "Mobility Oscillator::Lower Bound exceeded in get_bin_value",
    "Mobility Oscillator::Higher Bound exceeded in get_bin_value",
    "Mobility Oscillator::Value not found in get_bin_value",
    "REDUNHAAR::Passed in Array Size is too small",
    "REDUNHAAR::Passed in Resolution Level out of range",
    "REDUNHAAR::Passed in Scale Required out of range",
    "REDUNHAAR::Double Matrix corrupted",
    "REDUNHAAR::Double Array corrupted",
};

// The one message with numbers in it: the bar index and the close with six decimals.
inline bool is_known_message(std::string_view line)
{
    // Equality covers length as well as content, so a bare tag, a trailing newline or a change of
    // case finds no match. An empty line matches nothing here or below.
    if (std::find(std::begin(kKnownMessages), std::end(kKnownMessages), line) != std::end(kKnownMessages)) return true;
    // Compiled on the first call that gets past the table, then reused. "Index 12, Close
    // 101.250000" fits after the fixed words, while "Close 101.25" does not, since exactly six
    // digits are required before the free tail. That tail cannot cross a line break, because the
    // dot stops at one.
    static const std::regex formatted(
        R"(Mobility Oscillator::CPFD\(1\) is not ZERO at Index -?[0-9]+, Close (-?[0-9]+\.[0-9]{6}|-?nan|-?inf).*)");
    // The length test runs first, so 255 characters can still match and 256 are refused without a
    // copy or a regex run, whose recursion may grow with the input. regex_match must consume the
    // whole line, so text ahead of the tag fails.
    return line.size() < 256 && std::regex_match(std::string(line), formatted);
}

}  // namespace kq::fuzz

#endif
