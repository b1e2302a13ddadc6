/*
 * Opens the library that holds the exports, looks up symbols in it and closes it again, with one
 * branch for Windows and one for the dlopen systems. A Library owns one loader handle from
 * construction to destruction, and path_ serves only the error messages. Each failure becomes an
 * Error(kBadInput), so a constructed Library has a handle that symbol() can use. Symbols point
 * into the loaded library and must not be called once the Library they came from is gone.
 */
#include "library.h"

#include <string>
#include <utility>
#include <vector>

#include "error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kq::host {

namespace {

std::string shown(const std::filesystem::path& path) { return path.string(); }

#if defined(_WIN32)
std::string last_error_text()
{
    // Read before anything else, because later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `text`, hence the cast of a pointer to the pointer. FORMAT_MESSAGE_IGNORE_INSERTS leaves
    // placeholders such as %1 alone, since no arguments are passed for them.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // Copied into a string before LocalFree releases the system's buffer.
    std::string message = length != 0 ? std::string(text, length) : "Windows error " + std::to_string(code);
    LocalFree(text);
    // System messages tend to end in a full stop and a line break, which would break up the
    // one-line error.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}
#endif

}  // namespace

// Takes over a handle that is already open; shown_path is just the name that messages give.
Library::Library(std::filesystem::path shown_path, void* handle) : path_(std::move(shown_path)), handle_(handle) {}

#if defined(_WIN32)

Library::Library(const std::filesystem::path& path) : path_(std::filesystem::absolute(path)), handle_(nullptr)
{
    // An absolute path, so that Windows loads this file and searches for no other.
    handle_ = LoadLibraryW(path_.c_str());
    // Throwing from the constructor means the destructor does not run, so FreeLibrary never sees
    // this null handle.
    if (handle_ == nullptr)
        throw Error(kBadInput, "cannot load the library " + shown(path_) + ": " + last_error_text());
}

Library Library::beside_or_installed()
{
    const std::filesystem::path beside = default_library();
    // A file that is there but cannot be loaded throws here; the system's search is tried only
    // when no such file exists.
    if (std::filesystem::exists(beside)) return Library(beside);
    void* const handle = LoadLibraryW(L"" KQ_LIBRARY_FILE_NAME);
    if (handle == nullptr)
        throw Error(kBadInput, "cannot load the library " + shown(beside) + ": it is not there, and Windows finds no " +
                                   KQ_LIBRARY_FILE_NAME + ": " + last_error_text());
    return Library(KQ_LIBRARY_FILE_NAME, handle);
}

Library::~Library() { FreeLibrary(static_cast<HMODULE>(handle_)); }

Symbol Library::symbol(const Export& target) const
{
    const FARPROC found = GetProcAddress(static_cast<HMODULE>(handle_), target.symbol);
    if (found == nullptr)
        throw Error(kBadInput, "the library " + shown(path_) + " has no symbol " + target.symbol + " (" +
                                   std::string(target.name) + ")");
    return reinterpret_cast<Symbol>(found);
}

std::filesystem::path default_library()
{
    std::vector<wchar_t> name(MAX_PATH);
    // A buffer that is too small gets a cut-off name and a returned length equal to its size, so
    // only a smaller length proves the name whole. A result of 260 in a buffer of 260 leads to
    // another try with 520.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) throw Error(kBadInput, "cannot find where kq is: " + last_error_text());
        if (length < name.size()) return std::filesystem::path(name.data()).parent_path() / KQ_LIBRARY_FILE_NAME;
        name.resize(name.size() * 2);
    }
}

#else

Library::Library(const std::filesystem::path& path) : path_(path), handle_(nullptr)
{
    // A bare file name would make dlopen search the system's directories.
    const std::filesystem::path file = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    // RTLD_NOW makes an unresolved dependency fail here instead of in the middle of a call, and
    // RTLD_LOCAL keeps the library's symbols out of later symbol searches.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror() usually starts with the file name again.
        std::string reason = dlerror();
        // Built from `file`, the name dlopen was given, and not from path_: for x.so the prefix to
        // drop is "./x.so: ".
        const std::string prefix = file.string() + ": ";
        if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
        throw Error(kBadInput, "cannot load the library " + shown(path_) + ": " + reason);
    }
}

Library Library::beside_or_installed()
{
    const std::filesystem::path beside = default_library();
    if (std::filesystem::exists(beside)) return Library(beside);
    // A bare name: the loader's own search (LD_LIBRARY_PATH, the cache, the system's directories).
    void* const handle = dlopen(KQ_LIBRARY_FILE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw Error(kBadInput, "cannot load the library " + shown(beside) +
                                   ": it is not there, and the loader finds no " + KQ_LIBRARY_FILE_NAME + ": " +
                                   dlerror());
    return Library(KQ_LIBRARY_FILE_NAME, handle);
}

Library::~Library() { dlclose(handle_); }

Symbol Library::symbol(const Export& target) const
{
    dlerror();
    void* const found = dlsym(handle_, target.symbol);
    if (found == nullptr)
        throw Error(kBadInput, "the library " + shown(path_) + " has no symbol " + target.symbol + " (" +
                                   std::string(target.name) + ")");
    // The caller must cast the result to the export's real function type before calling it.
    return reinterpret_cast<Symbol>(found);
}

std::filesystem::path default_library()
{
    std::error_code failure;
    // The link names the running executable itself, whatever argv[0] or the current directory
    // says. For a kq started through a symbolic link, the library is therefore looked for beside
    // the real file.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) throw Error(kBadInput, "cannot find where kq is: " + failure.message());
    return executable.parent_path() / KQ_LIBRARY_FILE_NAME;
}

#endif

}  // namespace kq::host
