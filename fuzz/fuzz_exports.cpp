// Coverage-guided fuzzing of every export, checking on each call what the
// library promises a host: no write outside out[0, size), inputs untouched,
// every slot written, a failure zeroes all slots and leaves exactly one known
// log line, a success leaves the log alone, values within their ranges, and
// equal arguments give equal output.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "known_messages.h"
#include "kq_inds.h"

namespace {

using kq::fuzz::Call;
using kq::fuzz::Export;

// A NaN pattern, so slots must be compared through bits(): with == even an untouched slot would
// differ from it.
constexpr std::uint64_t kUnwritten = 0x7FF4'0000'DEAD'BEEFull;
// Writes up to 16 elements past the end land in the vector's own storage, where they show up as
// changed values.
constexpr std::size_t kGuard = 16;

// Aborting makes libFuzzer stop and keep the input that led here.
[[noreturn]] void violation(const Call& call, const char* what)
{
    std::fprintf(stderr, "contract violated by export %d (size %d, params %d %d): %s\n", static_cast<int>(call.which),
                 call.size, call.params[0], call.params[1], what);
    std::abort();
}

// Comparing bits tells +0.0 from -0.0 and lets a NaN equal itself.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// An array of `n` elements followed by a guard zone, so that writes or reads
// past the end are caught by AddressSanitizer (reads) or by the guard (writes).
template <class T> struct Guarded {
    std::vector<T> storage;
    std::size_t n;
    T* data() { return storage.data(); }
};

// Three values give 19 elements, the last 16 holding `fill`. An empty vector still gives 16, so
// data() points at real storage.
template <class T> Guarded<T> guarded(const std::vector<T>& values, T fill)
{
    Guarded<T> g{std::vector<T>(values.size() + kGuard, fill), values.size()};
    std::copy(values.begin(), values.end(), g.storage.begin());
    return g;
}

struct Outcome {
    std::vector<double> out;
    bool logged = false;
    std::string log;
};

std::string read_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Calls the export once on fresh buffers, then checks what holds for success and failure alike.
// The export gets call.size as it is, even when negative; only the buffer length is clamped to 0.
Outcome run(const Call& call)
{
    const int bars = call.size > 0 ? call.size : 0;
    const double unwritten = std::bit_cast<double>(kUnwritten);
    std::array<Guarded<double>, 3> inputs;
    for (std::size_t s = 0; s < 3; ++s) inputs[s] = guarded(call.series[s], -7.5);
    Guarded<int> cycles = guarded(call.cycles, 12345);
    Guarded<double> out = guarded(std::vector<double>(static_cast<std::size_t>(bars), unwritten), unwritten);
    // Deep copies that include the guard zones, taken before the call so that a write anywhere in
    // an input's storage shows.
    const auto before_inputs = inputs;
    const auto before_cycles = cycles.storage;

    // The file's existence after the call is the only sign of a failure, so one left by an earlier
    // call must go first.
    std::remove("kq_inds.txt");
    const int size = call.size;
    const int p = call.params[0];
    const int q = call.params[1];
    double* a = inputs[0].data();
    double* b = inputs[1].data();
    double* c = inputs[2].data();
    // The two parameters change meaning with the export: period and resolution for kq_mo, scale
    // and levels for kq_redunhaar. The others use only the first, and kq_dCycleCmo neither.
    switch (call.which) {
    case Export::cmo:
        kq_cmo(a, size, p, out.data());
        break;
    case Export::dcycle_cmo:
        kq_dCycleCmo(a, cycles.data(), size, out.data());
        break;
    case Export::demark:
        kq_demark(a, b, size, p, out.data());
        break;
    case Export::mo:
        kq_mo(a, b, c, size, p, q, out.data());
        break;
    case Export::reactivity:
        kq_reactivity(a, b, c, size, p, out.data());
        break;
    case Export::redunhaar:
        kq_redunhaar(a, size, p, q, out.data());
        break;
    case Export::rwihi:
        kq_rwihi(a, b, size, p, out.data());
        break;
    case Export::rwilo:
        kq_rwilo(a, b, size, p, out.data());
        break;
    }

    for (std::size_t s = 0; s < 3; ++s)
        if (std::memcmp(inputs[s].storage.data(), before_inputs[s].storage.data(),
                        inputs[s].storage.size() * sizeof(double)) != 0)
            violation(call, "an input series changed");
    if (cycles.storage != before_cycles) violation(call, "the cycles changed");
    // With a size of 0 or less this starts at slot 0, so any write at all is a violation.
    for (std::size_t i = static_cast<std::size_t>(bars); i < out.storage.size(); ++i)
        if (bits(out.storage[i]) != kUnwritten) violation(call, "wrote past out[size - 1]");
    for (std::size_t i = 0; i < static_cast<std::size_t>(bars); ++i)
        if (bits(out.storage[i]) == kUnwritten) violation(call, "left an output slot unwritten");

    Outcome outcome;
    outcome.out.assign(out.storage.begin(), out.storage.begin() + bars);
    outcome.logged = std::filesystem::exists("kq_inds.txt");
    if (outcome.logged) outcome.log = read_file("kq_inds.txt");
    return outcome;
}

// NaN needs its own test because it fails both comparisons. The warm-up marker passes in any slot;
// its position is not checked.
bool in_range(double v, double lo, double hi) { return std::isnan(v) || v == 3.4e38 || (v >= lo && v <= hi); }

// The bit test also rejects -0.0. The empty test must come before back(), and the first line break
// must be the last character: "abc\n" has size 4 and its break at 3.
void check_failure(const Call& call, const Outcome& outcome)
{
    for (const double v : outcome.out)
        if (bits(v) != 0) violation(call, "a failed call left a slot other than +0.0");
    const std::string& log = outcome.log;
    if (log.empty() || log.back() != '\n' || log.find('\n') != log.size() - 1)
        violation(call, "the log is not exactly one line");
    if (!kq::fuzz::is_known_message(std::string_view(log).substr(0, log.size() - 1)))
        violation(call, ("unknown log line: " + log).c_str());
}

// The default bounds of -100 to 100 serve the first three cases; demark raises only the lower one.
void check_values(const Call& call, const Outcome& outcome)
{
    double lo = -100.0;
    double hi = 100.0;
    switch (call.which) {
    case Export::cmo:
    case Export::dcycle_cmo:
    case Export::mo:
        break;
    case Export::demark:
        lo = 0.0;
        break;
    default:
        return;  // unbounded indicators
    }
    for (const double v : outcome.out)
        if (!in_range(v, lo, hi)) violation(call, "a value lies outside the indicator's range");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The log file goes to the current directory: keep it out of the caller's.
    std::string dir = (std::filesystem::temp_directory_path() / "kq_inds_fuzz_XXXXXX").string();
    // mkdtemp fills in the X's in place, hence the mutable string.
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
    return 0;
}

// The Mobility Oscillator does (resolution + 1) x period x size steps by
// design; inputs far beyond any chart's would only slow the search down.
bool too_slow(const Call& call)
{
    // The product is taken in double because it could overflow int. Period 100 and resolution 9
    // run at size 4000, exactly 4e6 steps, and are skipped at 4001. Counting a size below 1 as 1
    // keeps the product positive.
    if (call.which != Export::mo || call.params[0] < 5 || call.params[1] < 3) return false;
    const double steps = (static_cast<double>(call.params[1]) + 1) * call.params[0] * std::max(call.size, 1);
    return steps > 4e6;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Call call = kq::fuzz::decode(data, size);
    if (too_slow(call)) return 0;
    const Outcome first = run(call);
    if (first.logged)
        check_failure(call, first);
    else
        check_values(call, first);

    // The second run rebuilds the buffers and removes the log again, so a difference points to
    // state kept between calls or to a read of something outside the arguments.
    const Outcome again = run(call);
    const auto same_bits = [](double a, double b) { return bits(a) == bits(b); };
    if (again.logged != first.logged || again.log != first.log ||
        !std::equal(again.out.begin(), again.out.end(), first.out.begin(), first.out.end(), same_bits))
        violation(call, "the same call gave a different result");
    return 0;
}
