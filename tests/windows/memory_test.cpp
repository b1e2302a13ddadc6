// The calls with extreme sizes among the shared vectors ("extreme: ..."),
// made the way the host makes them, with the process's memory watched: a
// size no request could serve is refused before any storage is asked for,
// and a call that uses no container asks for none, so neither the working
// set nor the committed memory may grow. (vectors_match_linux checks that
// their outcomes are the Linux build's.)
#include <cstdio>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include "export_calls.h"

namespace {

constexpr SIZE_T kAllowedGrowth = 16u << 20;

PROCESS_MEMORY_COUNTERS counters()
{
    PROCESS_MEMORY_COUNTERS now{};
    GetProcessMemoryInfo(GetCurrentProcess(), &now, sizeof now);
    return now;
}

}  // namespace

int main()
{
    HMODULE library = LoadLibraryW(L"kq_inds.dll");
    if (library == nullptr) {
        std::printf("FAIL cannot load kq_inds.dll (error %lu)\n", GetLastError());
        return 1;
    }
    int failures = 0;
    int calls = 0;
    (void)kq::host::calls_for("kq_mo");  // the vectors are built at their first use
    const PROCESS_MEMORY_COUNTERS before = counters();
    for (const kq::host::ExportRow& row : kq::host::export_rows()) {
        const FARPROC entry = GetProcAddress(library, row.microsoft);
        const kq::host::ExportCalls* table = kq::host::calls_for(row.name);
        if (entry == nullptr || table == nullptr) continue;  // load_test reports those
        for (const kq::host::Call& call : table->vectors) {
            if (call.label.rfind("extreme:", 0) != 0) continue;
            const kq::host::Outcome outcome = kq::host::run(call, reinterpret_cast<kq::host::Entry>(entry));
            ++calls;
            for (const std::string& fault : outcome.faults) {
                ++failures;
                std::printf("FAIL %s(%s): %s\n", row.name, call.label.c_str(), fault.c_str());
            }
            std::printf("%s(%s): %s", row.name, call.label.c_str(),
                        outcome.log ? outcome.log->c_str() : "no log line\n");
        }
    }
    const PROCESS_MEMORY_COUNTERS after = counters();
    const auto check = [&](const char* what, SIZE_T at_start, SIZE_T peak) {
        const SIZE_T growth = peak > at_start ? peak - at_start : 0;
        std::printf("%s: %zu KiB at the start, peak %zu KiB\n", what, static_cast<std::size_t>(at_start >> 10),
                    static_cast<std::size_t>(peak >> 10));
        if (growth >= kAllowedGrowth) {
            ++failures;
            std::printf("FAIL %s grew by %zu KiB\n", what, static_cast<std::size_t>(growth >> 10));
        }
    };
    check("working set", before.WorkingSetSize, after.PeakWorkingSetSize);
    check("committed memory", before.PagefileUsage, after.PeakPagefileUsage);
    FreeLibrary(library);
    if (calls == 0) {
        ++failures;
        std::printf("FAIL no extreme calls among the vectors\n");
    }
    std::printf("%d extreme calls, %d failures\n", calls, failures);
    return failures == 0 ? 0 : 1;
}
