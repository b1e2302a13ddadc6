// The one declaration of the C runtime that the sample host uses, for its
// build with a Microsoft-ABI compiler on a machine without Microsoft's SDK
// (build_msvc_sample_host.cmake). The program imports it from msvcrt.dll.
#pragma once
#ifdef __cplusplus
extern "C"
#endif
    int __cdecl printf(const char* format, ...);
