// How the fuzzer's bytes become one indicator call, and back: the seed writer
// encodes cases with the same format the fuzz target decodes. The first byte
// picks the indicator from the table, in ordinal order; what follows depends
// only on that indicator's inputs.
#ifndef KQ_INDS_FUZZ_FUZZ_INPUT_H
#define KQ_INDS_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/indicator_table.h"

namespace kq::fuzz {

inline constexpr int kMaxBars = 96;

// Selector bytes at or above this read a literal value from the next bytes.
inline constexpr std::uint8_t kLiteral = 255;

struct Call {
    const api::Indicator* indicator = nullptr;
    int size = 0;
    std::array<int, 2> params{};                // in the table's order; those the indicator lacks are ignored
    bool shaped_bars = false;                   // low <= third <= high built from the bytes
    std::array<std::vector<double>, 3> series;  // the double inputs, in the table's order
    std::vector<int> integers;                  // the int input, if the indicator has one
};

inline int real_input_count(const api::Indicator& indicator)
{
    return static_cast<int>(std::ranges::count(indicator.inputs, api::Element::real, &api::Input::element));
}

inline bool has_integer_input(const api::Indicator& indicator)
{
    return std::ranges::count(indicator.inputs, api::Element::integer, &api::Input::element) > 0;
}

// "kq_mo (size 40, period 10, resolution 20)", for reports.
inline std::string describe(const Call& call)
{
    std::string text = std::string(call.indicator->export_name) + " (size " + std::to_string(call.size);
    for (std::size_t p = 0; p < call.indicator->parameters.size(); ++p)
        text += ", " + std::string(call.indicator->parameters[p].name) + " " + std::to_string(call.params[p]);
    return text + ")";
}

// Reads bytes front to back; an exhausted input reads as zeros.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <class T> T literal()
    {
        std::array<std::uint8_t, sizeof(T)> bytes{};
        for (auto& b : bytes) b = byte();
        return std::bit_cast<T>(bytes);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline int int_param(Reader& in, int size)
{
    const std::uint8_t selector = in.byte();
    if (selector < 192) return selector % 24 - 4;
    if (selector == kLiteral) return in.literal<std::int32_t>();
    // Around the length, wrapping like the host's own int arithmetic would.
    const auto near_size = [size](int offset) { return static_cast<int>(static_cast<std::int64_t>(size) + offset); };
    const int palette[] = {
        0, 1, -1, INT_MIN, INT_MAX, INT_MAX - 1, near_size(-1), size, near_size(1), 16,      17,    2,
        3, 4, 5,  49,      1 << 20, -2,          near_size(-2), 10,   INT_MIN + 1,  1 << 30, 32768, 15};
    return palette[(selector - 192) % (sizeof palette / sizeof palette[0])];
}

// Quiet and signalling NaNs of both signs with several payloads: the kernels
// must pass on the very NaN the straightforward form gives.
inline constexpr std::uint64_t kNaNs[] = {0x7FF8'0000'0000'0000ull, 0xFFF8'0000'0000'0000ull, 0x7FF8'0000'0000'0001ull,
                                          0xFFFC'0000'DEAD'0000ull, 0x7FF0'0000'0000'0001ull, 0xFFF4'0000'0000'BEEFull};

inline double value(Reader& in)
{
    const std::uint8_t selector = in.byte();
    if (selector < 200) return 100.0 + (selector - 100) * 0.25;  // a coarse grid, so ties are common
    if (selector == kLiteral) return in.literal<double>();
    if (selector >= 200 + 14) return std::bit_cast<double>(kNaNs[(selector - 214) % std::size(kNaNs)]);
    const double palette[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              -0.0,
                              0.0,
                              1e308,
                              -1e308,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              3.4e38,
                              1.0,
                              -1.0,
                              0.1,
                              1e-300};
    return palette[selector - 200];
}

inline Call decode(const std::uint8_t* data, std::size_t length)
{
    const std::span<const api::Indicator> table = api::indicators();
    Reader in(data, length);
    Call call;
    call.indicator = &table[in.byte() % table.size()];
    const std::uint8_t size_selector = in.byte();
    // Series are always really `size` long, so only non-positive sizes come from the extremes.
    const int odd_sizes[] = {-1, INT_MIN, -2, 0};
    call.size = size_selector < 240 ? size_selector % (kMaxBars + 1) : odd_sizes[size_selector % 4];
    for (int& param : call.params) param = int_param(in, call.size);
    call.shaped_bars = in.byte() % 2 == 1;

    const auto bars = static_cast<std::size_t>(std::max(call.size, 0));
    const int count = real_input_count(*call.indicator);
    for (int s = 0; s < count; ++s) call.series[static_cast<std::size_t>(s)].resize(bars);
    for (std::size_t bar = 0; bar < bars; ++bar) {
        if (call.shaped_bars && count >= 2) {
            const double low = value(in);
            const double spread = (in.byte() % 9) * 0.25;
            call.series[0][bar] = low + spread;
            call.series[1][bar] = low;
            if (count == 3) call.series[2][bar] = low + spread * ((in.byte() % 5) / 4.0);
        }
        else {
            for (int s = 0; s < count; ++s) call.series[static_cast<std::size_t>(s)][bar] = value(in);
        }
    }
    if (has_integer_input(*call.indicator)) {
        call.integers.resize(bars);
        for (int& element : call.integers) element = int_param(in, call.size);
    }
    return call;
}

// The bytes that decode to `call` (literal values throughout; sizes of 0 to kMaxBars).
inline std::vector<std::uint8_t> encode(const Call& call)
{
    std::vector<std::uint8_t> out;
    auto put_literal = [&out](auto v) {
        out.push_back(kLiteral);
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof v>>(v);
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    out.push_back(static_cast<std::uint8_t>(call.indicator - api::indicators().data()));
    out.push_back(static_cast<std::uint8_t>(call.size));
    for (const int param : call.params) put_literal(static_cast<std::int32_t>(param));
    out.push_back(0);  // values as given, not shaped
    const int count = real_input_count(*call.indicator);
    for (std::size_t bar = 0; bar < static_cast<std::size_t>(call.size); ++bar)
        for (int s = 0; s < count; ++s) put_literal(call.series[static_cast<std::size_t>(s)][bar]);
    for (const int element : call.integers) put_literal(static_cast<std::int32_t>(element));
    return out;
}

}  // namespace kq::fuzz

#endif
