// Loads the library, calls every export of the export table on the shared
// vectors and prints each output slot's bits and each log line. Built for
// Linux and for Windows, the two printouts must be identical.
#include <cstdio>
#include <string>

#include "export_calls.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using kq::host::Entry;

#if defined(_WIN32)
// From the program's own directory, where the host keeps the DLL.
void* open_library() { return LoadLibraryW(L"kq_inds.dll"); }
Entry find(void* library, const kq::host::ExportRow& row)
{
    return reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(library), row.microsoft));
}
#else
void* open_library() { return dlopen(KQ_INDS_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
Entry find(void* library, const kq::host::ExportRow& row)
{
    return reinterpret_cast<Entry>(dlsym(library, row.itanium));
}
#endif

// The log line without its line end, which differs between the platforms.
std::string log_line(const std::string& log)
{
    std::string line = log;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void print(const char* name, const kq::host::Call& call, Entry entry)
{
    const kq::host::Outcome outcome = kq::host::run(call, entry);
    std::printf("%s(%s)\n", name, call.label.c_str());
    std::printf("  log: %s\n", outcome.log ? log_line(*outcome.log).c_str() : "(none)");
    for (const std::string& fault : outcome.faults) std::printf("  fault: %s\n", fault.c_str());
    for (std::size_t i = 0; i < outcome.out.size(); ++i)
        std::printf("  slot %s: %s\n", std::to_string(i).c_str(), kq::host::hex(outcome.out[i]).c_str());
}

}  // namespace

int main()
{
    void* library = open_library();
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the library\n");
        return 1;
    }
    int status = 0;
    for (const kq::host::ExportRow& row : kq::host::export_rows()) {
        const Entry entry = find(library, row);
        const kq::host::ExportCalls* calls = kq::host::calls_for(row.name);
        if (entry == nullptr || calls == nullptr) {
            std::fprintf(stderr, "%s: %s\n", row.name, entry == nullptr ? "not exported" : "no calls written for it");
            status = 1;
            continue;
        }
        for (const kq::host::Call& call : calls->vectors) print(row.name, call, entry);
        print(row.name, calls->failing, entry);
    }
    return status;
}
