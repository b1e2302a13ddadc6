# Builds the zips' sample host (packaging/sample_host.c) as a Microsoft-ABI
# C++ program, as MSVC or clang-cl would: clang++ for the MSVC target
# compiles it through kq_inds.h, and lld-link links it with kq_inds.lib. With
# no Microsoft SDK here, msvc_crt/ declares printf, an import library made
# here takes printf and putchar from msvcrt.dll, and the program starts at
# main. With NATIVE and EMULATOR, then compares the program's printout with
# the native one (compare_vectors.cmake).
#   CLANGXX, LLD_LINK, LLVM_DLLTOOL; MSVC_TARGET (i686- or x86_64-pc-windows-msvc);
#   SOURCE: the sample; INCLUDE: kq_inds.h's directory; LIBRARY: kq_inds.lib;
#   OUTPUT: the program, beside kq_inds.dll; NATIVE, EMULATOR ('|' for ';')
cmake_minimum_required(VERSION 3.25)
foreach(tool CLANGXX LLD_LINK LLVM_DLLTOOL)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} not found: the Microsoft-ABI sample host needs clang++, lld-link and llvm-dlltool")
  endif()
endforeach()
if(MSVC_TARGET MATCHES "^i686")
  set(machine x86)
  set(dlltool_machine i386)
else()
  set(machine x64)
  set(dlltool_machine i386:x86-64)
endif()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

file(WRITE msvcrt.def "LIBRARY msvcrt.dll\nEXPORTS\n    printf\n    putchar\n")
# The C runtime defines _fltused for every program that uses floating point.
file(WRITE fltused.cpp "extern \"C\" int _fltused = 0;\n")
run("llvm-dlltool" ${LLVM_DLLTOOL} -m ${dlltool_machine} -d msvcrt.def -l msvcrt.lib)
run("compiling the sample for ${MSVC_TARGET}" ${CLANGXX} --target=${MSVC_TARGET} -std=c++20 -O2 -Wall -Wextra -Werror
  -isystem ${CMAKE_CURRENT_LIST_DIR}/msvc_crt -I${INCLUDE} -x c++ ${SOURCE} -o sample_host.obj -c)
run("compiling fltused.cpp" ${CLANGXX} --target=${MSVC_TARGET} -O2 -c fltused.cpp -o fltused.obj)
# For x86 lld-link asks /SAFESEH of every member by default, as Visual Studio does.
run("lld-link" ${LLD_LINK} -nologo -machine:${machine} -entry:main -subsystem:console -nodefaultlib -out:${OUTPUT}
  sample_host.obj fltused.obj ${LIBRARY} msvcrt.lib)

if(NATIVE)
  set(WINDOWS ${OUTPUT})
  include(${CMAKE_CURRENT_LIST_DIR}/compare_vectors.cmake)
endif()
