# Runs a program built for the build machine and built for Windows (under
# the emulator), each in a directory of its own, and fails unless both print
# the same text (kq_inds_print_vectors: every output bit and every log line).
#   NATIVE, WINDOWS: the two programs; EMULATOR: '|' for ';'
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(print_vectors name)
  file(MAKE_DIRECTORY ${name})
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${name}
    OUTPUT_VARIABLE printout ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${name} program failed (${status}):\n${errors}")
  endif()
  # Text mode on Windows ends lines with CR LF.
  string(REPLACE "\r\n" "\n" printout "${printout}")
  file(WRITE ${name}.txt "${printout}")
  set(${name} "${printout}" PARENT_SCOPE)
endfunction()

print_vectors(linux ${NATIVE})
print_vectors(windows ${emulator} ${WINDOWS})
if(linux STREQUAL "")
  message(FATAL_ERROR "the native program printed nothing")
endif()
if(linux STREQUAL windows)
  string(REGEX MATCHALL "\n" lines "${linux}")
  list(LENGTH lines count)
  message(STATUS "${count} lines identical on Linux and Windows")
  return()
endif()

string(REGEX MATCHALL "[^\n]*\n" linux_lines "${linux}")
string(REGEX MATCHALL "[^\n]*\n" windows_lines "${windows}")
set(call "")
foreach(linux_line windows_line IN ZIP_LISTS linux_lines windows_lines)
  if(NOT linux_line MATCHES "^  ")
    string(STRIP "${linux_line}" call)
  endif()
  if(NOT linux_line STREQUAL windows_line)
    message(FATAL_ERROR "Linux and Windows differ (linux.txt, windows.txt), first in ${call}:\n"
                        "  Linux:   ${linux_line}  Windows: ${windows_line}")
  endif()
endforeach()
message(FATAL_ERROR "Linux and Windows print different numbers of lines (linux.txt, windows.txt)")
