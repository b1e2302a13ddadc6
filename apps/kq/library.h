// The library, loaded at run time the way the charting host loads it, with
// each export found by its exported symbol.
#ifndef KQ_TOOLS_KQ_LIBRARY_H
#define KQ_TOOLS_KQ_LIBRARY_H

#include <filesystem>

#include "indicators.h"

namespace kq::host {

class Library {
public:
    // Throws Error(kBadInput) naming the path when it cannot be loaded.
    explicit Library(const std::filesystem::path& path);
    // The library beside kq; where there is none, the one the system's loader
    // finds by its file name, as for a kq installed apart from the library.
    static Library beside_or_installed();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Throws Error(kBadInput) naming the symbol, the export and the library.
    Symbol symbol(const Export& target) const;

private:
    Library(std::filesystem::path shown_path, void* handle);

    std::filesystem::path path_;
    void* handle_;
};

// The library file beside the running executable.
std::filesystem::path default_library();

}  // namespace kq::host

#endif
