// The platform's attach and detach notifications (process and thread): the
// library has nothing of its own to set up or tear down, so every one
// succeeds.
//
// The one thing given back is the C++ runtime's: the MinGW DLL links
// libstdc++ statically, and its emergency pool for exceptions (a block
// allocated by a static constructor when the DLL loads) is never freed, so a
// host that loads and unloads the library would lose it on every cycle. It
// is freed when FreeLibrary unloads the DLL; at process exit (a non-null
// `reserved`) the process takes everything back anyway.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres();  // libstdc++'s own, for leak checkers; no header declares it
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved)
{
#if defined(__GLIBCXX__)
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
#else
    (void)reason;
    (void)reserved;
#endif
    return TRUE;
}
