// A host that loads and unloads plugins must not grow: 1000 cycles of
// LoadLibrary, one call of every export and FreeLibrary, and the process's
// committed memory (private bytes) and its handles bounded across them. Run as
// `reload_test refused`, each cycle's calls are refused, in turn one export
// a cycle (each refusal rewrites the log file, the slow part under Wine).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include "export_calls.h"

namespace {

constexpr int kCycles = 1000;
// The first cycles set up what the C runtime and the loader keep for good.
constexpr int kSettling = 50;
// The C++ exception runtime's static copy, which the DLL no longer links,
// kept about 4 KiB of committed memory a cycle (and on x86 one or two
// handles); nothing of the library's own may be kept either.
constexpr SIZE_T kAllowedGrowth = 128u << 10;

SIZE_T committed()
{
    PROCESS_MEMORY_COUNTERS now{};
    GetProcessMemoryInfo(GetCurrentProcess(), &now, sizeof now);
    return now.PagefileUsage;
}

// The next handle the process would get: it climbs when handles leak.
std::uintptr_t next_handle()
{
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(event);
    return reinterpret_cast<std::uintptr_t>(event);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool refused = argc > 1 && std::strcmp(argv[1], "refused") == 0;
    (void)kq::host::calls_for("kq_cmo");  // the calls are built at their first use
    int failures = 0;
    SIZE_T settled = 0;
    std::uintptr_t settled_handle = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        HMODULE library = LoadLibraryW(L"kq_inds.dll");
        if (library == nullptr) {
            std::printf("FAIL cycle %d: cannot load kq_inds.dll (error %lu)\n", cycle, GetLastError());
            return 1;
        }
        const std::vector<kq::host::ExportRow>& rows = kq::host::export_rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const kq::host::ExportRow& row = rows[i];
            if (refused && i != static_cast<std::size_t>(cycle) % rows.size()) continue;
            const FARPROC entry = GetProcAddress(library, row.microsoft);
            const kq::host::ExportCalls* calls = kq::host::calls_for(row.name);
            if (entry == nullptr || calls == nullptr) continue;  // load_test reports those
            const kq::host::Call& call = refused ? calls->failing : calls->vectors.front();
            const kq::host::Outcome outcome = kq::host::run(call, reinterpret_cast<kq::host::Entry>(entry));
            if (outcome.log.has_value() != refused) {
                ++failures;
                std::printf("FAIL cycle %d: %s(%s) %s\n", cycle, row.name, call.label.c_str(),
                            refused ? "was not refused" : "was refused");
            }
        }
        if (FreeLibrary(library) == 0) {
            ++failures;
            std::printf("FAIL cycle %d: FreeLibrary failed\n", cycle);
        }
        if (cycle == kSettling) {
            settled = committed();
            settled_handle = next_handle();
        }
        if (failures > 0) break;
    }
    const SIZE_T end = committed();
    const SIZE_T growth = end > settled ? end - settled : 0;
    std::printf("%d cycles%s: committed memory %zu KiB after cycle %d, %zu KiB after the last\n", kCycles,
                refused ? " with refused calls" : "", static_cast<std::size_t>(settled >> 10), kSettling,
                static_cast<std::size_t>(end >> 10));
    if (growth >= kAllowedGrowth) {
        ++failures;
        std::printf("FAIL committed memory grew by %zu KiB\n", static_cast<std::size_t>(growth >> 10));
    }
    const std::size_t handles = (next_handle() - settled_handle) / 4;
    std::printf("%zu handles more after the last cycle than after cycle %d\n", handles, kSettling);
    if (handles > 16) {
        ++failures;
        std::printf("FAIL handles leak\n");
    }
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
