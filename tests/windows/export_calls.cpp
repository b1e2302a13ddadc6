/*
 * Builds the argument sets with which the host programs exercise the exports, and runs one call at
 * a time against a marked output buffer. Fixed series are packed into Call objects, whose invoke
 * function casts the untyped address back to a real signature, and calls_for hands them out by
 * export name. run then makes the call and reports the output, stray or missing writes, and the
 * log. Series and calls are built on first use and kept for the life of the process, while the log
 * is one file in the current directory, so runs sharing that directory must not overlap.
 */
#include "export_calls.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "misaligned_call.h"

namespace kq::host {

namespace {

// A relative name: run removes and reads it in the current directory, so the export under test has
// to write there too.
constexpr const char* kLogFile = "kq_inds.txt";

// A signalling NaN no export computes: a slot still holding it was not written.
constexpr std::uint64_t kUnwrittenBits = 0x7FF4'0000'DEAD'BEEFull;
// Writes up to this many doubles past the output are detected and stay inside the buffer; a write
// further out would miss the guard.
constexpr int kGuardSlots = 8;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const ExportRow kExportRows[] = {
#include "export_rows.inc"
};

// The initialisers in msft_bars.inc fill these fields by position, so their order must not change.
struct Bar {
    double high;
    double low;
    double close;
};

// data/msft.csv: high, low, close of every bar, oldest first.
const Bar kMsftBars[] = {
#include "msft_bars.inc"
};

// The same bars as separate columns, because the exports take one array per series. The three
// vectors must have equal lengths, since size() looks only at close.
struct Bars {
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    int size() const { return static_cast<int>(close.size()); }
};

const Bars& msft()
{
    // Built once, on the first call, even if threads race for it. Callers may keep the reference
    // for the rest of the process.
    static const Bars bars = [] {
        Bars result;
        for (const Bar& bar : kMsftBars) {
            result.high.push_back(bar.high);
            result.low.push_back(bar.low);
            result.close.push_back(bar.close);
        }
        return result;
    }();
    return bars;
}

// A short series with the values IEEE arithmetic treats apart: NaN, both
// infinities, both zeros, flat stretches and values near the largest double.
const Bars& special()
{
    static const Bars bars = [] {
        const double values[] = {10, 11,    kNaN, 12, kInf,  12,     -0.0, 0.0, 0.0, 5, 5,    5,
                                 5,  -kInf, 3,    4,  1e308, -1e308, 7,    8,   8.5, 9, 8.75, 10};
        Bars result;
        for (double value : values) {
            result.high.push_back(value);
            // The offsets vanish for NaN, the infinities and 1e308, where 0.5 is far below the
            // spacing of doubles, so those bars have high, low and close alike. Zeros of either
            // sign stay zeros only in high: their low is -0.5 and their close -0.25.
            result.low.push_back(value - 0.5);
            result.close.push_back(value - 0.25);
        }
        return result;
    }();
    return bars;
}

// Bars whose high, low and close are drawn apart from NaN, both infinities,
// both zeros and a few small numbers: NaNs of both signs meet in sums,
// products and quotients, where only the order of the operands decides which
// NaN comes out.
const Bars& nan_heavy()
{
    static const Bars bars = [] {
        const double values[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1, 2, -3};
        std::uint32_t state = 12345;
        const auto draw = [&] {
            // The fixed seed and the defined wrap of unsigned 32-bit arithmetic give the same bars
            // on every platform. The value is picked from bit 16 upwards, because the low bits of
            // such a generator repeat after short cycles. The first draw leaves state 87628868,
            // which shifted is 1337, and 1337 % 8 = 1 picks +infinity.
            state = state * 1664525u + 1013904223u;
            return values[(state >> 16) % std::size(values)];
        };
        Bars result;
        for (int i = 0; i < 200; ++i) {
            // Three separate statements fix the order of the draws. Nothing relates them, so a low
            // may well lie above its high.
            result.high.push_back(draw());
            result.low.push_back(draw());
            result.close.push_back(draw());
        }
        return result;
    }();
    return bars;
}

// Calling through a type other than the function's own is undefined behaviour and nothing here can
// detect it, so each helper below must name the alias that matches its export.
template <class Function> Function as(Entry entry) { return reinterpret_cast<Function>(entry); }

#if defined(KQ_INDS_HOST_MISALIGNED_CALLS)
// On 32-bit x86 an int and a pointer each fill one 4-byte stack word, so these two overloads cover
// every argument type the aliases below use.
std::uint32_t word(int value) { return static_cast<std::uint32_t>(value); }
template <class T> std::uint32_t word(T* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
#endif

// Calls `entry` as a `Function`, directly or through the misaligning thunk.
template <class Function, class... Args> void call_entry(Entry entry, int misalignment, Args... args)
{
#if defined(KQ_INDS_HOST_MISALIGNED_CALLS)
    if (misalignment != aligned_call) {
        // The words keep the order of the arguments, the first one first, and their count goes
        // along because the thunk receives only a bare array.
        const std::uint32_t words[] = {word(args)...};
        misaligned_call(entry, words, static_cast<int>(sizeof...(Args)), misalignment);
        return;
    }
#else
    (void)misalignment;  // every call is a plain one
#endif
    as<Function>(entry)(args...);
}

using OneSeries = void (*)(double* const, int, int, double* const);
using OneSeriesTwoInts = void (*)(double* const, int, int, int, double* const);
using SeriesAndCycles = void (*)(double* const, int* const, int, double* const);
using TwoSeries = void (*)(double* const, double* const, int, int, double* const);
using ThreeSeries = void (*)(double* const, double* const, double* const, int, int, double* const);
using ThreeSeriesTwoInts = void (*)(double* const, double* const, double* const, int, int, int, double* const);

// Each call works on its own copies, so an export that wrote into its inputs
// could not change a later call.
Call cmo_like(std::string label, const std::vector<double>& series, int period)
{
    // The length of the series is both the size argument of the export and the number of output
    // slots run allocates, so the two cannot drift apart.
    const int size = static_cast<int>(series.size());
    // The lambda owns its data by value, so a Call can be copied and can outlive the series it was
    // made from. Its captures are const, so the copy inside also supplies the non-const pointer
    // the signature asks for.
    return {std::move(label), size, [series, size, period](Entry entry, int misalignment, double* out) {
                std::vector<double> input = series;
                call_entry<OneSeries>(entry, misalignment, input.data(), size, period, out);
            }};
}

// Only one length is passed, that of the series, so `cycles` needs at least as many entries.
Call dcycle(std::string label, const std::vector<double>& series, const std::vector<int>& cycles)
{
    const int size = static_cast<int>(series.size());
    return {std::move(label), size, [series, cycles, size](Entry entry, int misalignment, double* out) {
                std::vector<double> input = series;
                std::vector<int> cycle_input = cycles;
                call_entry<SeriesAndCycles>(entry, misalignment, input.data(), cycle_input.data(), size, out);
            }};
}

Call high_low(std::string label, const Bars& bars, int period)
{
    const int size = bars.size();
    return {std::move(label), size,
            [high = bars.high, low = bars.low, size, period](Entry entry, int misalignment, double* out) {
                std::vector<double> high_input = high;
                std::vector<double> low_input = low;
                call_entry<TwoSeries>(entry, misalignment, high_input.data(), low_input.data(), size, period, out);
            }};
}

// Passes the close column as the third series.
Call reactivity(std::string label, const Bars& bars, int period)
{
    const int size = bars.size();
    return {std::move(label), size,
            [high = bars.high, low = bars.low, third = bars.close, size, period](Entry entry, int misalignment,
                                                                                 double* out) {
                std::vector<double> high_input = high;
                std::vector<double> low_input = low;
                std::vector<double> third_input = third;
                call_entry<ThreeSeries>(entry, misalignment, high_input.data(), low_input.data(), third_input.data(),
                                        size, period, out);
            }};
}

// Period and resolution are both plain ints, so swapping them would still compile; the signature
// takes the period first.
Call mobility(std::string label, const Bars& bars, int period, int resolution)
{
    const int size = bars.size();
    return {std::move(label), size,
            [high = bars.high, low = bars.low, close = bars.close, size, period,
             resolution](Entry entry, int misalignment, double* out) {
                std::vector<double> high_input = high;
                std::vector<double> low_input = low;
                std::vector<double> close_input = close;
                call_entry<ThreeSeriesTwoInts>(entry, misalignment, high_input.data(), low_input.data(),
                                               close_input.data(), size, period, resolution, out);
            }};
}

Call haar(std::string label, const std::vector<double>& series, int scale, int levels)
{
    const int size = static_cast<int>(series.size());
    return {std::move(label), size, [series, size, scale, levels](Entry entry, int misalignment, double* out) {
                std::vector<double> input = series;
                call_entry<OneSeriesTwoInts>(entry, misalignment, input.data(), size, scale, levels, out);
            }};
}

std::string with_period(const char* series, int period)
{
    return std::string(series) + ", period " + std::to_string(period);
}

// Cycles of 2 to 32 bars, with a long one every tenth bar, so that bars
// without enough history come after bars with values.
std::vector<int> mixed_cycles(int size)
{
    // Bar 0 gets 2, bar 1 gets 9, bar 4 gets 2 + 28 = 30 and bar 5 gets 2 + 35 % 31 = 6, while
    // bars 9, 19 and so on get 400.
    std::vector<int> cycles;
    for (int i = 0; i < size; ++i) cycles.push_back(i % 10 == 9 ? 400 : 2 + (i * 7) % 31);
    return cycles;
}

// Shared by the exports that take high, low and one period; their expected messages differ only in
// the tag.
ExportCalls high_low_calls(const char* tag)
{
    const Bars& bars = msft();
    ExportCalls calls;
    // The periods run from the smallest valid one to one less than the number of bars, which
    // leaves hardly any bar with a full history.
    for (int period : {1, 2, 14, bars.size() - 1})
        calls.vectors.push_back(high_low(with_period("msft", period), bars, period));
    calls.vectors.push_back(high_low(with_period("special", 3), special(), 3));
    for (int period : {1, 4, 30})
        calls.vectors.push_back(high_low(with_period("nan-heavy", period), nan_heavy(), period));
    calls.failing = high_low(with_period("msft", 0), bars, 0);
    calls.message = std::string(tag) + "::Passed in Array Size OR CMO Period is Zero";
    return calls;
}

// The keys must equal the `name` column of the export table, because the load test looks calls up
// by it and reports an export without calls as a failure. The transparent comparator lets
// calls_for search with a string_view without building a string.
std::map<std::string, ExportCalls, std::less<>> all_calls()
{
    const Bars& bars = msft();
    const int size = bars.size();
    std::map<std::string, ExportCalls, std::less<>> calls;

    ExportCalls& cmo = calls["kq_cmo"];
    for (int period : {1, 14, size - 1})
        cmo.vectors.push_back(cmo_like(with_period("close", period), bars.close, period));
    for (int period : {1, 2}) cmo.vectors.push_back(cmo_like(with_period("special", period), special().close, period));
    for (int period : {1, 5})
        cmo.vectors.push_back(cmo_like(with_period("nan-heavy", period), nan_heavy().close, period));
    cmo.failing = cmo_like(with_period("close", 0), bars.close, 0);
    // Messages are held without a line end; the load test appends CR LF and compares the whole log
    // exactly, so even a change of wording or spelling here fails the test.
    cmo.message = "CMO::Passed in Array Size OR CMO Period is Zero";

    ExportCalls& dcycle_cmo = calls["kq_dCycleCmo"];
    dcycle_cmo.vectors.push_back(dcycle("close, mixed cycles", bars.close, mixed_cycles(size)));
    dcycle_cmo.vectors.push_back(dcycle("close, cycle 28", bars.close, std::vector<int>(bars.close.size(), 28)));
    dcycle_cmo.vectors.push_back(dcycle("special, mixed cycles", special().close, mixed_cycles(special().size())));
    // Fails at the last bar, after values have been written.
    std::vector<int> last_cycle_one(bars.close.size(), 4);
    // The load test wants +0.0 in every slot of a failed call, so this case also checks that
    // values already written for earlier bars are cleared.
    last_cycle_one.back() = 1;
    dcycle_cmo.failing = dcycle("close, last cycle 1", bars.close, last_cycle_one);
    dcycle_cmo.message = "DCYCLE_CMO::Computed Period is Zero";

    calls["kq_demark"] = high_low_calls("TDREI");
    calls["kq_rwihi"] = high_low_calls("RWIHI");
    calls["kq_rwilo"] = high_low_calls("RWILO");

    ExportCalls& mo = calls["kq_mo"];
    mo.vectors.push_back(mobility("msft, period 5, resolution 3", bars, 5, 3));
    mo.vectors.push_back(mobility("msft, period 10, resolution 20", bars, 10, 20));
    mo.vectors.push_back(mobility("msft, period 20, resolution 49", bars, 20, 49));
    mo.vectors.push_back(mobility("special, period 5, resolution 10", special(), 5, 10));
    // Sizes no request could serve, refused before any storage is asked for,
    // and a series too short to use any: the same outcome on every platform,
    // in a few kilobytes (memory_test.cpp watches that).
    Bars first_bars = bars;
    // Shortens a copy, as the shared msft() bars are used by other calls. Going through pointers
    // resizes the vectors themselves rather than copies of them.
    for (std::vector<double>* series : {&first_bars.high, &first_bars.low, &first_bars.close}) series->resize(10);
    mo.vectors.push_back(mobility("extreme: msft 10 bars, period INT_MAX, resolution 1000", first_bars,
                                  std::numeric_limits<int>::max(), 1000));
    mo.vectors.push_back(
        mobility("extreme: msft 10 bars, period 10^7, resolution 100000", first_bars, 10'000'000, 100'000));
    // Here period times resolution is 2 * 10^8, which still fits in an int, unlike the products of
    // the two calls above.
    mo.vectors.push_back(mobility("extreme: msft 10 bars, period 10^6, resolution 200", first_bars, 1'000'000, 200));
    mo.vectors.push_back(
        mobility("extreme: msft, period 10, resolution INT_MAX", bars, 10, std::numeric_limits<int>::max()));
    // One below 5, the smallest period among the vectors above.
    mo.failing = mobility("msft, period 4, resolution 10", bars, 4, 10);
    mo.message = "Mobility Oscillator::Period is too snall";

    ExportCalls& react = calls["kq_reactivity"];
    for (int period : {1, 10, size - 1}) react.vectors.push_back(reactivity(with_period("msft", period), bars, period));
    react.vectors.push_back(reactivity(with_period("special", 3), special(), 3));
    for (int period : {1, 4, 30})
        react.vectors.push_back(reactivity(with_period("nan-heavy", period), nan_heavy(), period));
    react.failing = reactivity(with_period("msft", 0), bars, 0);
    react.message = "REACTIVITY::Passed in Array Size OR Period is Zero";

    ExportCalls& redunhaar = calls["kq_redunhaar"];
    const auto haar_label = [](const char* series, int scale, int levels) {
        return std::string(series) + ", scale " + std::to_string(scale) + ", levels " + std::to_string(levels);
    };
    // Covers scale 0 and every scale up to the number of levels, both ends included.
    for (int scale = 0; scale <= 4; ++scale)
        redunhaar.vectors.push_back(haar(haar_label("close", scale, 4), bars.close, scale, 4));
    redunhaar.vectors.push_back(haar(haar_label("close", 16, 16), bars.close, 16, 16));
    for (int scale = 0; scale <= 3; ++scale)
        redunhaar.vectors.push_back(haar(haar_label("special", scale, 3), special().close, scale, 3));
    // Together with the 16-level vector above this pins the limit from both sides: 16 levels are
    // accepted, 17 refused.
    redunhaar.failing = haar(haar_label("close", 1, 17), bars.close, 1, 17);
    redunhaar.message = "REDUNHAAR::Passed in Resolution Level out of range";

    return calls;
}

// Opens in binary mode so that a CR LF line end arrives unchanged; text mode on Windows would turn
// it into a bare LF and hide what the load test checks. A file that cannot be opened gives
// nullopt, while an empty one gives an empty string.
std::optional<std::string> read_file(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::string contents;
    char chunk[256];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, got);
    std::fclose(file);
    return contents;
}

}  // namespace

const std::vector<ExportRow>& export_rows()
{
    static const std::vector<ExportRow> rows(std::begin(kExportRows), std::end(kExportRows));
    return rows;
}

// The pointer refers into a static map that is not changed after it is built, so it stays valid
// for the rest of the process.
const ExportCalls* calls_for(std::string_view name)
{
    static const std::map<std::string, ExportCalls, std::less<>> calls = all_calls();
    const auto found = calls.find(name);
    return found == calls.end() ? nullptr : &found->second;
}

Outcome run(const Call& call, Entry entry, int misalignment)
{
    // Without this a log left by an earlier call would be taken for this one's. The result is
    // ignored because having no file to remove is the usual case.
    std::remove(kLogFile);
    // A negative size would turn into a huge unsigned count, so it is treated as no output slots,
    // leaving just the guard.
    const std::size_t slots = static_cast<std::size_t>(call.size > 0 ? call.size : 0);
    std::vector<double> buffer(slots + kGuardSlots, std::bit_cast<double>(kUnwrittenBits));
    call.invoke(entry, misalignment, buffer.data());

    Outcome outcome;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Compared as bits, because a NaN never equals itself as a double.
        const bool unwritten = std::bit_cast<std::uint64_t>(buffer[i]) == kUnwrittenBits;
        if (i < slots && unwritten) outcome.faults.push_back("slot " + std::to_string(i) + " was not written");
        if (i >= slots && !unwritten)
            outcome.faults.push_back("guard slot " + std::to_string(i - slots) + " past the output was written");
    }
    // Drops the guard slots only after they have been checked, so that `out` holds the call's own
    // slots and nothing else. A slot left unwritten keeps the marker pattern there.
    buffer.resize(slots);
    outcome.out = std::move(buffer);
    outcome.log = read_file(kLogFile);
    return outcome;
}

std::string hex(double value)
{
    char digits[16];
    // to_chars adds neither leading zeros nor a terminator, so the text is taken from the range up
    // to `end` and padded below. For 1.0 it gives 3ff0000000000000, already 16 digits, but for
    // +0.0 a single 0 that needs 15 more.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::bit_cast<std::uint64_t>(value), 16);
    (void)error;  // 16 hex digits always fit
    const std::string text(digits, end);
    return std::string(16 - text.size(), '0') + text;
}

}  // namespace kq::host
