# What the MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and KQ_INDS_MINGW_TRIPLET first. The -win32 thread-model compilers are named
# explicitly: the plain names follow an alternatives link that may point at
# the -posix ones, whose runtime needs libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KQ_INDS_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KQ_INDS_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${KQ_INDS_MINGW_TRIPLET}-windres)

# Headers and libraries from the MinGW tree only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_INDS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
