// Differential fuzzing of the Mobility Oscillator's candidate rows against
// its straightforward form: the bytes become bars built to stress the
// estimate's bound and the choice of rows (ties and plateaus, cent grids,
// prices near 1e-300 and 1e300, ranges one unit in the last place wide,
// point masses on boundaries, new extremes entering and leaving, now and
// then a value that spoils the call), and every fast kernel in each fast
// form must give the reference's very bits and message. At exit it reports
// how many bars were compared.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/status.h"
#include "indicators/mobility/mobility.h"
#include "simd/kernel.h"

namespace {

struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
};

std::uint64_t bars_compared = 0;

void report()
{
    std::fprintf(stderr, "mobility: %llu bars compared\n", static_cast<unsigned long long>(bars_compared));
}

// Prices base + tick x n for small whole n: the tick sets how coarse the
// grid is against the boundaries, down to one unit in the last place.
struct Grid {
    double base;
    double tick;
};

Grid grid_of(FuzzedDataProvider& in)
{
    constexpr double bases[] = {50.0, 1e-300, 1e300, 1e6, 0.0, -50.0, 1.0, 3.0e-308, 1e15, 123.456};
    const double base = bases[in.ConsumeIntegralInRange<int>(0, std::size(bases) - 1)];
    const double unit = base == 0.0 ? 1.0 : std::fabs(base);
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return {base, unit * 1e-4};  // cents on 100
    case 1:
        return {base, std::nextafter(unit, 2 * unit) - unit};  // one unit in the last place
    case 2:
        return {base, unit * 0.25};
    case 3:
        return {base, unit * std::ldexp(1.0, -in.ConsumeIntegralInRange<int>(10, 50))};
    default:
        return {base, unit * 1e-2 / 3.0};  // a tick the boundaries do not meet
    }
}

Bars bars_of(FuzzedDataProvider& in, int size, int period)
{
    const Grid grid = grid_of(in);
    const int spread = in.ConsumeIntegralInRange<int>(1, 40);  // how far a bar wanders, in ticks
    const bool plateau = in.ConsumeBool();                     // repeated bars and many tied bins
    Bars bars;
    long level = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint8_t shape = in.ConsumeIntegral<std::uint8_t>();
        if (!(plateau && i > 0 && shape % 3 == 0)) level += in.ConsumeIntegralInRange<int>(-spread, spread);
        long low = level - in.ConsumeIntegralInRange<int>(0, spread);
        long high = shape % 5 == 0 ? low : level + in.ConsumeIntegralInRange<int>(0, spread);  // point masses
        if (shape % 7 == 1 && i % period == 0) high += 20L * spread;                           // a new highest high
        if (shape % 7 == 2 && i % period == period / 2) low -= 20L * spread;                   // a new lowest low
        if (plateau && i > 0 && shape % 3 == 0) {
            bars.high.push_back(bars.high.back());
            bars.low.push_back(bars.low.back());
            bars.close.push_back(bars.close.back());
            continue;
        }
        const double low_price = grid.base + grid.tick * static_cast<double>(low);
        const double high_price = grid.base + grid.tick * static_cast<double>(high);
        double close = low_price;
        switch (shape % 4) {
        case 1:
            close = high_price;
            break;
        case 2:
            close = low_price + (high_price - low_price) * 0.5;
            break;
        case 3:
            close = grid.base + grid.tick * static_cast<double>(in.ConsumeIntegralInRange<long>(low, high));
            break;
        default:
            break;
        }
        bars.high.push_back(high_price);
        bars.low.push_back(low_price);
        bars.close.push_back(close);
    }
    // Now and then one value that spoils the call, or a close outside its bar.
    if (size > 0 && in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        const auto at = static_cast<std::size_t>(in.ConsumeIntegralInRange<int>(0, size - 1));
        constexpr double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), -0.0, 1e308};
        const double special = specials[in.ConsumeIntegralInRange<int>(0, std::size(specials) - 1)];
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            bars.high[at] = special;
            break;
        case 1:
            bars.low[at] = special;
            break;
        case 2:
            bars.close[at] = special;
            break;
        case 3:
            std::swap(bars.high[at], bars.low[at]);
            break;
        default:
            bars.close[at] = bars.high[at] + (bars.high[at] - bars.low[at]) + 1.0;
            break;
        }
    }
    return bars;
}

struct Outcome {
    std::string refusal;  // empty on success
    std::vector<double> out;
};

Outcome run(const Bars& bars, int period, int resolution, kq::Kernel kernel, kq::MobilityForm form)
{
    const int size = static_cast<int>(bars.high.size());
    Outcome outcome{{}, std::vector<double>(static_cast<std::size_t>(size))};
    const kq::Status status = kq::mobility_oscillator(bars.high.data(), bars.low.data(), bars.close.data(), size,
                                                      period, resolution, outcome.out.data(), kernel, form);
    if (!status) outcome.refusal = status.message();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int period = in.ConsumeIntegralInRange<int>(5, 40);
    const int resolution = in.ConsumeIntegralInRange<int>(3, 80);
    const int bars_count = period + in.ConsumeIntegralInRange<int>(0, 120);
    const Bars bars = bars_of(in, bars_count, period);

    const Outcome reference = run(bars, period, resolution, kq::Kernel::reference, kq::MobilityForm::by_setting);
    for (const kq::Kernel kernel : kq::all_kernels()) {
        if (kernel == kq::Kernel::reference || !kq::kernel_runs_here(kernel)) continue;
        for (const kq::MobilityForm form : {kq::MobilityForm::candidate_rows, kq::MobilityForm::by_setting}) {
            const Outcome fast = run(bars, period, resolution, kernel, form);
            // On a refusal every slot is the caller's to zero: only the message counts.
            const bool same = fast.refusal == reference.refusal &&
                              (!reference.refusal.empty() || std::memcmp(fast.out.data(), reference.out.data(),
                                                                         fast.out.size() * sizeof(double)) == 0);
            if (!same) {
                std::fprintf(stderr, "%s kernel, period %d, resolution %d, %d bars: \"%s\" against \"%s\"\n",
                             std::string(kq::kernel_name(kernel)).c_str(), period, resolution, bars_count,
                             fast.refusal.c_str(), reference.refusal.c_str());
                for (std::size_t i = 0; i < fast.out.size(); ++i)
                    if (std::bit_cast<std::uint64_t>(fast.out[i]) != std::bit_cast<std::uint64_t>(reference.out[i])) {
                        std::fprintf(stderr, "slot %zu: %a against %a\n", i, fast.out[i], reference.out[i]);
                        break;
                    }
                for (std::size_t i = 0; i < bars.high.size(); ++i)
                    std::fprintf(stderr, "bar %zu: high %a low %a close %a\n", i, bars.high[i], bars.low[i],
                                 bars.close[i]);
                std::abort();
            }
        }
    }
    bars_compared += static_cast<std::uint64_t>(bars_count);
    return 0;
}
