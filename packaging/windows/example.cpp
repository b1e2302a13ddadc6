// Loads kq_inds.dll from the program's directory and calls kq_cmo, found by
// its @ARCH@ symbol name (by ordinal: MAKEINTRESOURCEA(1)).
#include <windows.h>

#include <cstdio>

#include "kq_inds.h"

int main()
{
    HMODULE library = LoadLibraryW(L"kq_inds.dll");
    if (library == nullptr) return 1;
    const auto cmo = reinterpret_cast<kq_cmo_fn>(reinterpret_cast<void*>(GetProcAddress(library, "@kq_cmo@")));
    if (cmo == nullptr) return 1;
    double close[6] = {10, 11, 10.5, 12, 13, 12.5}, out[6];
    cmo(close, 6, 3, out);  // out[0..2]: KQ_NO_VALUE (warm-up); all +0.0 and kq_inds.txt on failure
    for (double value : out) std::printf(value == KQ_NO_VALUE ? "-\n" : "%g\n", value);
    FreeLibrary(library);
    return 0;
}
