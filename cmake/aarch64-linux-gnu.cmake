# Cross-builds for Linux on AArch64 with Debian's g++-aarch64-linux-gnu; the
# aarch64 preset runs what it builds under qemu-aarch64, which loads the
# programs' libraries from Debian's arm64 runtime packages (libc6:arm64,
# libstdc++6:arm64), as an AArch64 Debian system would. (Not from the cross
# tree with -L: its loader would pick the arm64 packages' libc out of the
# shared ld.so.cache, and a loader and libc of two builds hang threads.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The C library and libstdc++ from Debian's cross packages
# (/usr/aarch64-linux-gnu); GoogleTest from its arm64 package in the
# multiarch directories (libgtest-dev:arm64). Programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
