cmake_minimum_required(VERSION 3.25)
# Fails unless the library's dynamic symbol table defines exactly the
# Itanium symbols of the export table.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/export_table.cmake)

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(actual "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND actual ${CMAKE_MATCH_1})
  endif()
endforeach()

kq_inds_read_export_field(${TABLE} itanium expected)

list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exports differ from the export table\n  exported: ${actual}\n  expected: ${expected}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports, as in the export table")
