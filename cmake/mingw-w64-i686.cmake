# Cross-builds the Windows x86 (32-bit) DLL with Debian's MinGW-w64
# (g++-mingw-w64-i686). The project's flags add SSE2 arithmetic for this
# processor (see CMakeLists.txt).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KQ_INDS_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
