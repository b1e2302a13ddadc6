// Loads kq_inds.dll the way the host does and checks what the host relies on:
// every export of the export table found by its Microsoft name and by its
// ordinal at one address, no other name or ordinal, calls that write exactly
// their slots and give the same bits on any thread, and a failed call's
// zeroed output with its log line ending in CR LF; on 32-bit x86, the same
// results whatever the stack alignment of the call.
#include <fcntl.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "export_calls.h"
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

    // Detach, then attach again.
    expect(FreeLibrary(library) != 0, "FreeLibrary failed");
    library = LoadLibraryW(L"kq_inds.dll");
    expect(library != nullptr, "cannot load kq_inds.dll a second time");
    if (library != nullptr) FreeLibrary(library);

    std::printf("%s exports of %s in the table checked, %d failures\n", std::to_string(exports.size()).c_str(),
                std::to_string(kq::host::export_rows().size()).c_str(), failures);
    return failures == 0 ? 0 : 1;
}
