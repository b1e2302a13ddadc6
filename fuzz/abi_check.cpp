// The exports as a host calls them, held to the core's result. Each export is
// called through its declaration in kq_inds.h: its parameter types say which
// argument goes where (the double series in order, an int series, then size,
// then the parameters, `out` last), so no signature is restated here.
#include "abi_check.h"

#include <stdlib.h>  // mkdtemp

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "api/indicator_table.h"
#include "kq_inds.h"

namespace kq::fuzz {
namespace {

constexpr const char* kLog = "kq_inds.txt";
// What the log holds before an export is called, unless it is absent: no
// message of the library, so a refusal must replace it.
constexpr std::string_view kSentinel = "a line the library never writes\n";

enum class Kind { series, integers, number, out };

template <class T> constexpr Kind kind_of()
{
    if constexpr (std::is_same_v<T, double*>) return Kind::series;
    if constexpr (std::is_same_v<T, int*>) return Kind::integers;
    static_assert(std::is_same_v<T, double*> || std::is_same_v<T, int*> || std::is_same_v<T, int>,
                  "an export takes double and int arrays and ints");
    return Kind::number;
}

// The kind of each parameter of an export; the last is `out`.
template <class... P> constexpr std::array<Kind, sizeof...(P)> kinds_of()
{
    std::array<Kind, sizeof...(P)> kinds{kind_of<P>()...};
    static_assert(sizeof...(P) > 0);
    kinds.back() = Kind::out;
    return kinds;
}

template <std::size_t I, class... P> constexpr int same_kind_before()
{
    constexpr auto kinds = kinds_of<P...>();
    int count = 0;
    for (std::size_t j = 0; j < I; ++j) count += kinds[j] == kinds[I];
    return count;
}

template <std::size_t I, class... P> auto argument(const api::Arguments& a, double* out)
{
    constexpr Kind kind = kinds_of<P...>()[I];
    constexpr int index = same_kind_before<I, P...>();
    // The host's pointers are not const; the checks see that the inputs stay as they were.
    if constexpr (kind == Kind::out)
        return out;
    else if constexpr (kind == Kind::series)
        return const_cast<double*>(a.reals[static_cast<std::size_t>(index)]);
    else if constexpr (kind == Kind::integers)
        return const_cast<int*>(a.integers);
    else if constexpr (index == 0)
        return a.size;
    else
        return a.parameters[static_cast<std::size_t>(index - 1)];
}

template <class... P, std::size_t... I>
void call_with(void (*export_function)(P...) noexcept, const api::Arguments& a, double* out, std::index_sequence<I...>)
{
    export_function(argument<I, P...>(a, out)...);
}

template <class... P> void call_with(void (*export_function)(P...) noexcept, const api::Arguments& a, double* out)
{
    call_with(export_function, a, out, std::index_sequence_for<P...>{});
}

template <auto export_function> void call_export(const api::Arguments& a, double* out)
{
    call_with(export_function, a, out);
}

struct Export {
    std::string_view name;
    void (*call)(const api::Arguments&, double* out);
};

// The export list (generated from src/abi/export_table.txt at configure time).
constexpr Export exports[] = {
#define KQ_INDS_EXPORT(name) {#name, &call_export<&name>},
#include "export_list.inc"
#undef KQ_INDS_EXPORT
};

const Export* export_of(const api::Indicator& indicator)
{
    for (const Export& e : exports)
        if (e.name == indicator.export_name) return &e;
    return nullptr;
}

std::optional<std::string> read_log()
{
    std::ifstream file(kLog, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void write_log(std::string_view contents) { std::ofstream(kLog, std::ios::binary | std::ios::trunc) << contents; }

std::string shown(const std::optional<std::string>& log) { return log ? "\"" + *log + "\"" : "no file"; }

// What the log file held after the last export: nothing but an export may
// change it, so the core calls in between must have left it so.
std::optional<std::string> left_by_last_export;

// The log file goes to the current directory: the exports run in a directory
// of the fuzzer's own, and everything else in the caller's, where libFuzzer
// reads and writes the paths it was given.
std::filesystem::path log_dir;

class InLogDir {
public:
    InLogDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(log_dir); }
    ~InLogDir() { std::filesystem::current_path(previous_); }
    InLogDir(const InLogDir&) = delete;
    InLogDir& operator=(const InLogDir&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace

void abi_check_init()
{
    std::string dir = (std::filesystem::temp_directory_path() / "kq_inds_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    log_dir = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(log_dir, ignored);
    });
    for (const api::Indicator& indicator : api::indicators()) {
        if (export_of(indicator) != nullptr) continue;
        std::fprintf(stderr, "%s is in the indicator table but not in the export list\n",
                     std::string(indicator.export_name).c_str());
        std::abort();
    }
    for (const Export& e : exports) {
        if (api::find_indicator(e.name) != nullptr) continue;
        std::fprintf(stderr, "%s is exported but not in the indicator table\n", std::string(e.name).c_str());
        std::abort();
    }
}

void check_export(const Call& call, const Inputs& inputs, const Outcome& core)
{
    const InLogDir in_log_dir;
    if (read_log() != left_by_last_export)
        violation(call,
                  "the log changed between exports: " + shown(read_log()) + ", was " + shown(left_by_last_export));
    // A refusal writes the log whether or not it exists.
    const bool absent = call.size % 2 != 0;
    if (absent)
        std::filesystem::remove(kLog);
    else
        write_log(kSentinel);
    const std::optional<std::string> before = read_log();

    const Export& e = *export_of(*call.indicator);
    const Outcome outcome = run(call, inputs, "the export", [&](double* out) -> std::optional<std::string> {
        e.call(inputs.arguments(), out);
        return std::nullopt;
    });
    const std::optional<std::string> log = read_log();
    left_by_last_export = log;

    if (core.refusal) {
        for (const double v : outcome.out)
            if (bits(v) != 0) violation(call, "a refused export left a slot other than +0.0");
        if (log != *core.refusal + "\n")
            violation(call, "the refused export's log is " + shown(log) + ", not the core's message and a line break");
        return;
    }
    if (log != before) violation(call, "a successful export changed the log: " + shown(log));
    if (!same_bits(outcome.out, core.out))
        violation(call, "the export's output differs from the core's: " + first_difference(outcome.out, core.out));
}

}  // namespace kq::fuzz
