// Loads kq_inds.dll the way the host does and checks what the host relies on:
// every export of the export table found by its Microsoft name and by its
// ordinal at one address, no other name or ordinal, calls that write exactly
// their slots and give the same bits on any thread, and a failed call's
// zeroed output with its log line ending in CR LF; on 32-bit x86, the same
// results whatever the stack alignment of the call; and the same results,
// no trap and the host's floating-point state given back, whatever that
// state is.
#include <fcntl.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "export_calls.h"
#include "floating_point_state.h"
#include "misaligned_call.h"

namespace {

using kq::host::Entry;
using kq::host::ExportCalls;
using kq::host::ExportRow;
using kq::host::Outcome;

int failures = 0;

void expect(bool ok, const std::string& what)
{
    if (ok) return;
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
}

struct Export {
    const ExportRow* row;
    Entry entry;
    const ExportCalls* calls;
};

std::string visible(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

const char* by_ordinal(int ordinal) { return MAKEINTRESOURCEA(ordinal); }

std::vector<Export> look_up(HMODULE library)
{
    std::vector<Export> exports;
    std::set<int> ordinals;
    int highest = 0;
    for (const ExportRow& row : kq::host::export_rows()) {
        const std::string name = row.name;
        const FARPROC by_name = GetProcAddress(library, row.microsoft);
        const FARPROC at_ordinal = GetProcAddress(library, by_ordinal(row.ordinal));
        expect(by_name != nullptr, name + ": no export named " + row.microsoft);
        expect(at_ordinal == by_name, name + ": ordinal " + std::to_string(row.ordinal) + " is another address");
        expect(GetProcAddress(library, row.name) == nullptr, name + ": exported undecorated");
        expect(GetProcAddress(library, row.itanium) == nullptr, name + ": exported as " + row.itanium);
        const ExportCalls* calls = kq::host::calls_for(row.name);
        expect(calls != nullptr, name + ": no calls written for it");
        if (by_name != nullptr && calls != nullptr) exports.push_back({&row, reinterpret_cast<Entry>(by_name), calls});
        ordinals.insert(row.ordinal);
        if (row.ordinal > highest) highest = row.ordinal;
    }
    for (int ordinal = 1; ordinal <= highest + 1; ++ordinal) {
        if (ordinals.count(ordinal) == 0)
            expect(GetProcAddress(library, by_ordinal(ordinal)) == nullptr,
                   "ordinal " + std::to_string(ordinal) + " is exported but not in the table");
    }
    return exports;
}

std::vector<Outcome> run_vectors(const std::vector<Export>& exports)
{
    std::vector<Outcome> outcomes;
    for (const Export& e : exports)
        for (const kq::host::Call& call : e.calls->vectors) outcomes.push_back(kq::host::run(call, e.entry));
    return outcomes;
}

struct ThreadRun {
    const std::vector<Export>* exports;
    std::vector<Outcome> outcomes;
};

DWORD WINAPI run_on_thread(LPVOID parameter)
{
    ThreadRun* work = static_cast<ThreadRun*>(parameter);
    work->outcomes = run_vectors(*work->exports);
    return 0;
}

void check_vectors(const std::vector<Export>& exports)
{
    const std::vector<Outcome> outcomes = run_vectors(exports);
    std::size_t next = 0;
    for (const Export& e : exports) {
        for (const kq::host::Call& call : e.calls->vectors) {
            for (const std::string& fault : outcomes[next].faults)
                expect(false, std::string(e.row->name) + "(" + call.label + "): " + fault);
            ++next;
        }
    }

    // A second thread brings the thread attach and detach notifications, and
    // must see the same results.
    ThreadRun work{&exports, {}};
    const HANDLE thread = CreateThread(nullptr, 0, run_on_thread, &work, 0, nullptr);
    expect(thread != nullptr, "cannot start a thread");
    if (thread == nullptr) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    expect(work.outcomes.size() == outcomes.size(), "the thread ran another number of calls");
    for (std::size_t i = 0; i < outcomes.size() && i < work.outcomes.size(); ++i) {
        expect(same_bits(work.outcomes[i].out, outcomes[i].out) && work.outcomes[i].log == outcomes[i].log,
               "call " + std::to_string(i) + " gave other results on another thread");
    }
}

// A 32-bit host may call with the stack on any 4-byte boundary: every call
// through the thunk, at each such misalignment, must give the plain call's
// bits and log. The thunk first shows that it misaligns as asked.
void check_misaligned_calls(const std::vector<Export>& exports)
{
#if defined(KQ_INDS_HOST_MISALIGNED_CALLS)
    for (int misalignment : {0, 4, 8, 12}) {
        const std::uint32_t at_call = kq::host::misaligned_call(kq::host::stack_at_call, nullptr, 0, misalignment);
        expect(at_call % 16 == static_cast<std::uint32_t>(misalignment),
               "the thunk called with the stack " + std::to_string(at_call % 16) + " bytes off, not " +
                   std::to_string(misalignment));
    }
    int calls = 0;
    for (const Export& e : exports) {
        std::vector<kq::host::Call> all = e.calls->vectors;
        all.push_back(e.calls->failing);
        for (const kq::host::Call& call : all) {
            const Outcome aligned = kq::host::run(call, e.entry);
            for (int misalignment : {4, 8, 12}) {
                const Outcome outcome = kq::host::run(call, e.entry, misalignment);
                ++calls;
                expect(outcome.faults.empty() && same_bits(outcome.out, aligned.out) && outcome.log == aligned.log,
                       std::string(e.row->name) + "(" + call.label + ") with the stack " +
                           std::to_string(misalignment) + " bytes off a 16-byte boundary differs from the plain call");
            }
        }
    }
    std::printf("%d calls with the stack misaligned by 4, 8 and 12 bytes\n", calls);
#else
    (void)exports;  // a 64-bit caller always aligns the stack to 16 bytes
#endif
}

void check_failing_calls(const std::vector<Export>& exports)
{
    for (const Export& e : exports) {
        const std::string name = std::string(e.row->name) + "(" + e.calls->failing.label + ")";
        const Outcome outcome = kq::host::run(e.calls->failing, e.entry);
        for (const std::string& fault : outcome.faults) expect(false, name + ": " + fault);
        bool zeroed = !outcome.out.empty();
        for (double value : outcome.out) zeroed = zeroed && std::bit_cast<std::uint64_t>(value) == 0;
        expect(zeroed, name + ": the output is not all +0.0");
        const std::string expected = e.calls->message + "\r\n";
        std::string problem = name + ": log ";
        if (outcome.log)
            problem.append("\"").append(visible(*outcome.log)).append("\"");
        else
            problem.append("missing");
        problem.append(", expected \"").append(visible(expected)).append("\"");
        expect(outcome.log == expected, problem);
    }
}

// Calls on subnormal prices and on a signalling NaN, which the shared
// vectors lack: what flush-to-zero, denormals-are-zero and the x87 unit's
// exceptions would act on.
std::vector<kq::host::Call> subnormal_calls(const char* name)
{
    using OneSeries = void (*)(double* const, int, int, double* const);
    using ThreeSeriesTwoInts = void (*)(double* const, double* const, double* const, int, int, int, double* const);
    std::vector<double> tiny;
    for (int i = 0; i < 60; ++i) tiny.push_back((100.0 + (i * 37 % 11) * 0.25) * 0x1p-1060);
    std::vector<double> signalling = tiny;
    signalling[30] = std::bit_cast<double>(std::uint64_t{0x7FF0'0000'0000'0001});
    const int size = static_cast<int>(tiny.size());
    std::vector<kq::host::Call> calls;
    if (std::string(name) == "kq_cmo") {
        for (const auto& [label, series] : {std::pair{"subnormal", tiny}, std::pair{"signalling NaN", signalling}}) {
            calls.push_back({std::string(label) + ", period 9", size, [series, size](Entry entry, int, double* out) {
                                 std::vector<double> input = series;
                                 reinterpret_cast<OneSeries>(entry)(input.data(), size, 9, out);
                             }});
        }
    }
    if (std::string(name) == "kq_mo") {
        std::vector<double> half = tiny;
        for (double& value : half) value *= 0.5;
        calls.push_back(
            {"subnormal, period 10, resolution 20", size, [tiny, half, size](Entry entry, int, double* out) {
                 std::vector<double> high = tiny;
                 std::vector<double> low = half;
                 reinterpret_cast<ThreeSeriesTwoInts>(entry)(high.data(), low.data(), high.data(), size, 10, 20, out);
             }});
    }
    return calls;
}

// A host may unmask exceptions (MXCSR 0x1900 is a common default of some
// development environments), round another way or flush subnormals to zero:
// every call must still give the default environment's bits and log, trap
// nothing, and leave the host's state, flags included, as it was. Each state
// below carries a raised precision flag of the host's own.
void check_floating_point_environments(const std::vector<Export>& exports)
{
    struct Setting {
        const char* what;
        unsigned int mxcsr;
        std::uint16_t x87_control;
    };
    const Setting settings[] = {
        {"invalid, divide-by-zero and overflow unmasked", 0x1920, 0x037F},
        {"round downward", 0x3FA0, 0x077F},
        {"round upward", 0x5FA0, 0x0B7F},
        {"round toward zero", 0x7FA0, 0x0F7F},
        {"flush-to-zero and denormals-are-zero", 0x9FE0, 0x037F},
        // x87: single precision, chopping, every exception but inexact unmasked
        {"every exception unmasked, round toward zero, flush-to-zero", 0xE060, 0x0C20},
    };
    int calls = 0;
    for (const Export& e : exports) {
        std::vector<kq::host::Call> all = e.calls->vectors;
        all.push_back(e.calls->failing);
        for (kq::host::Call& extra : subnormal_calls(e.row->name)) all.push_back(std::move(extra));
        for (const kq::host::Call& call : all) {
            const Outcome plain = kq::host::run(call, e.entry);
            for (const Setting& setting : settings) {
                kq::host::FloatingPointState before{};
                kq::host::FloatingPointState after{};
                const kq::host::Call in_setting{call.label, call.size, [&](Entry entry, int misalignment, double* out) {
                                                    kq::host::set_floating_point(setting.mxcsr, setting.x87_control);
                                                    before = kq::host::floating_point_state();
                                                    call.invoke(entry, misalignment, out);
                                                    after = kq::host::floating_point_state();
                                                    kq::host::set_default_floating_point();
                                                }};
                const Outcome outcome = kq::host::run(in_setting, e.entry);
                ++calls;
                const std::string name = std::string(e.row->name) + "(" + call.label + ") with " + setting.what;
                expect(outcome.faults.empty() && same_bits(outcome.out, plain.out) && outcome.log == plain.log,
                       name + " differs from the call in the default environment");
                char states[96];
                std::snprintf(states, sizeof states, "MXCSR %04X -> %04X, x87 control %04X -> %04X, flags %02X -> %02X",
                              before.mxcsr, after.mxcsr, before.x87_control, after.x87_control, before.x87_status,
                              after.x87_status);
                expect(after == before, name + " changed the host's state: " + states);
            }
        }
    }
    std::printf("%d calls in %d hosts' floating-point environments\n", calls, static_cast<int>(std::size(settings)));
}

}  // namespace

int main()
{
    // A host may make binary the default file mode; the log must stay text.
    // (A MinGW DLL shares msvcrt, and so this setting, with its host.)
#if defined(_MSC_VER)
    _set_fmode(_O_BINARY);
#else
    _fmode = _O_BINARY;
#endif

    HMODULE library = LoadLibraryW(L"kq_inds.dll");
    if (library == nullptr) {
        std::printf("FAIL cannot load kq_inds.dll (error %lu)\n", GetLastError());
        return 1;
    }
    const std::vector<Export> exports = look_up(library);
    check_vectors(exports);
    check_failing_calls(exports);
    check_misaligned_calls(exports);
    check_floating_point_environments(exports);

    // Detach, then attach again.
    expect(FreeLibrary(library) != 0, "FreeLibrary failed");
    library = LoadLibraryW(L"kq_inds.dll");
    expect(library != nullptr, "cannot load kq_inds.dll a second time");
    if (library != nullptr) FreeLibrary(library);

    std::printf("%s exports of %s in the table checked, %d failures\n", std::to_string(exports.size()).c_str(),
                std::to_string(kq::host::export_rows().size()).c_str(), failures);
    return failures == 0 ? 0 : 1;
}
