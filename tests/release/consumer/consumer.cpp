// Calls kq_cmo on a series that only rises: the warm-up bars are KQ_NO_VALUE
// and every later bar is exactly 100; a period longer than the series fails
// with every slot +0.0.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <kq_inds.h>

int main()
{
    constexpr int size = 20;
    constexpr int period = 14;
    std::vector<double> rising(size);
    for (int i = 0; i < size; ++i) rising[static_cast<std::size_t>(i)] = 10.0 + i;
    std::vector<double> out(size, -1.0);
    kq_cmo(rising.data(), size, period, out.data());
    int wrong = 0;
    for (int i = 0; i < size; ++i) {
        const double expected = i < period ? KQ_NO_VALUE : 100.0;
        if (out[static_cast<std::size_t>(i)] != expected) {
            std::printf("slot %d: %.17g, expected %.17g\n", i, out[static_cast<std::size_t>(i)], expected);
            ++wrong;
        }
    }
    kq_cmo(rising.data(), size, size + 1, out.data());
    for (const double value : out)
        if (std::bit_cast<std::uint64_t>(value) != 0) {
            std::printf("a failed call left %.17g\n", value);
            ++wrong;
        }
    if (wrong == 0) std::printf("kq_cmo as expected\n");
    return wrong == 0 ? 0 : 1;
}
