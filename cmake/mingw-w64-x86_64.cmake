# Cross-builds the Windows x64 DLL with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). The -win32 thread-model compilers are named
# explicitly: the plain names follow an alternatives link that may point at
# the -posix ones, whose runtime needs libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KQ_INDS_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KQ_INDS_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KQ_INDS_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${KQ_INDS_MINGW_TRIPLET}-windres)

# Headers and libraries from the MinGW tree only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_INDS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
