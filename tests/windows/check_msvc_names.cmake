# Fails unless the Microsoft symbols in the export table are the names that a
# Microsoft-ABI compiler gives the declarations of the public header: a
# changed signature must not leave the host looking for a name nobody exports.
# With LANGUAGE=C, the names that the C header's asm labels give them.
#   CLANGXX, NM, SOURCE (takes the address of every export in the table),
#   INCLUDE (the public header's directory), TABLE, TARGET (the clang target
#   triple, x86_64-pc-windows-msvc or i686-pc-windows-msvc), FIELD (the
#   table's column for that target: microsoft or microsoft_x86), LANGUAGE
#   (CXX, the default, or C)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export_table.cmake)

if(NOT CLANGXX)
  message(FATAL_ERROR "clang++ not found: it compiles the public header for the Microsoft ABI")
endif()
set(language -std=c++20)
if(LANGUAGE STREQUAL "C")
  set(language -x c -std=c99 -Wall -Wpedantic -Werror)
endif()
execute_process(COMMAND ${CLANGXX} --target=${TARGET} ${language} -I${INCLUDE} -c ${SOURCE} -o names.obj
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile for ${TARGET}")
endif()
execute_process(COMMAND ${NM} --undefined-only --format=posix names.obj OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on names.obj")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(actual "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) U")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()

kq_inds_read_export_field(${TABLE} ${FIELD} expected)

list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n    " actual "${actual}")
  string(REPLACE ";" "\n    " expected "${expected}")
  message(FATAL_ERROR "the header's declarations compile to\n    ${actual}\n  the export table says\n    ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "${count} Microsoft names for ${TARGET}, as the compiler gives the header's declarations")
