# Fails unless the version resource of a Windows binary, as
# kq_inds_version_info reads it under the emulator, carries the project
# version, the names it ships under and the licence.
#   PROGRAM: kq_inds_version_info; EMULATOR: '|' for ';' (may be empty);
#   FILE: the binary; VERSION: the project version; FILE_TYPE: 1 program, 2 DLL;
#   LICENSE: the licence, whose copyright line LegalCopyright must be
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${LICENSE}" copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT copyright)
  message(FATAL_ERROR "${LICENSE} has no copyright line")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
get_filename_component(dir "${FILE}" DIRECTORY)
get_filename_component(name "${FILE}" NAME)
get_filename_component(internal_name "${FILE}" NAME_WE)

# From the binary's own directory, so that no path needs translating.
execute_process(COMMAND ${emulator} ${PROGRAM} ${name} WORKING_DIRECTORY "${dir}"
  OUTPUT_VARIABLE printout ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" printout "${printout}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the version resource of ${FILE} (${status}):\n${printout}${errors}")
endif()

set(expected
  "fixed FileVersion=${VERSION}.0"
  "fixed ProductVersion=${VERSION}.0"
  "fixed FileType=${FILE_TYPE}"
  "FileVersion=${VERSION}"
  "InternalName=${internal_name}"
  "OriginalFilename=${name}"
  "ProductName=kq_inds"
  "ProductVersion=${VERSION}"
  "LegalCopyright=${copyright}"
  "Comments=Released under the MIT licence")
set(problems "")
foreach(line IN LISTS expected)
  string(FIND "\n${printout}" "\n${line}\n" at)
  if(at EQUAL -1)
    string(APPEND problems "\n  no line '${line}'")
  endif()
endforeach()
foreach(name_only FileDescription)
  if(NOT printout MATCHES "(^|\n)${name_only}=[^\n]+")
    string(APPEND problems "\n  no ${name_only}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the version resource of ${FILE} is wrong:${problems}\nit reads:\n${printout}")
endif()
message(STATUS "${name}: version ${VERSION} in its resource")
