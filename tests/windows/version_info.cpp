// Prints the version resource of the file named on the command line as
// Windows reads it (GetFileVersionInfoW, VerQueryValueW): the fixed file and
// product versions, then each string of the block that Translation names,
// one "Name=value" a line. Exits 1 when the file has no resource.
#include <cstdio>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Looked up and printed in this order; a name the block lacks still gets its line, with nothing
// after the equals sign.
const wchar_t* const kStrings[] = {L"Comments",       L"FileDescription",  L"FileVersion", L"InternalName",
                                   L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};

// Each DWORD packs two 16-bit parts, the more significant in the upper half: high 0x00010002 and
// low 0x00030004 print as 1.2.3.4.
void print_fixed(const char* name, DWORD high, DWORD low)
{
    std::printf("%s=%lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kq_inds_version_info FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) {
        std::printf("no version resource (error %lu)\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    // VerQueryValueW returns pointers into this buffer rather than copies, so it must outlive each
    // use of `found`.
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::printf("GetFileVersionInfoW failed (error %lu)\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }

    void* found = nullptr;
    UINT length = 0;
    // The path of a single backslash selects the root block, whose length is counted in bytes.
    if (!VerQueryValueW(data.data(), L"\\", &found, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::printf("no fixed file information\n");
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    print_fixed("fixed FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_fixed("fixed ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("fixed FileType=%lu\n", static_cast<unsigned long>(fixed->dwFileType));

    struct Translation {
        WORD language;
        WORD code_page;
    };
    // The value is an array of language and code page pairs; one whole pair is required, and just
    // the first is used.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &found, &length) || length < sizeof(Translation)) {
        std::printf("no translation\n");
        return 1;
    }
    const auto* translation = static_cast<const Translation*>(found);
    wchar_t block[64];
    // Both numbers become four hex digits, zero-padded: language 0x0409 with code page 0x04b0
    // gives \StringFileInfo\040904b0\, 25 characters, well within the buffer.
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->code_page);
    for (const wchar_t* name : kStrings) {
        const std::wstring path = std::wstring(block) + name;
        std::wstring value;
        if (VerQueryValueW(data.data(), path.c_str(), &found, &length) && length > 0)
            value.assign(static_cast<const wchar_t*>(found), length - 1);
        std::printf("%ls=%ls\n", name, value.c_str());
    }
    return 0;
}
