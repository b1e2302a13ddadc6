# Fails unless the DLL is of the expected format (PE32+ x86-64 or PE32 i386),
# its export table is exactly the export table's rows (each Microsoft name of
# the target at its ordinal, no other name, no other ordinal), it imports from
# KERNEL32 and msvcrt only, and it asks for ASLR and DEP. Reads `objdump -p`.
#   OBJDUMP, LIBRARY (the DLL), TABLE (src/abi/export_table.txt), FIELD (the
#   table's column of Microsoft names for the target), FORMAT (objdump's
#   name of the expected file format: pei-x86-64 or pei-i386)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export_table.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

# The export part of the listing, which has empty lines of its own.
string(FIND "${listing}" "The Export Tables" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
string(SUBSTRING "${listing}" ${start} -1 export_listing)
string(FIND "${export_listing}" "The Function Table" end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${export_listing}" 0 ${end} export_listing)
endif()

# The text of the export part from `heading` to the next empty line.
function(section heading out_var)
  string(FIND "${export_listing}" "${heading}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "no '${heading}' in the export table of ${LIBRARY}")
  endif()
  string(SUBSTRING "${export_listing}" ${start} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  string(SUBSTRING "${rest}" 0 ${end} text)
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

kq_inds_read_export_table(${TABLE} rows)
set(expected_names "")
set(expected_ordinals "")
foreach(row IN LISTS rows)
  kq_inds_split_export_row("${row}" export)
  list(APPEND expected_names "${export_ordinal} ${export_${FIELD}}")
  list(APPEND expected_ordinals ${export_ordinal})
endforeach()

set(problems "")

if(NOT listing MATCHES "file format ${FORMAT}\n")
  string(REGEX MATCH "file format [^\n]+" format "${listing}")
  string(APPEND problems "\n  ${format}, expected ${FORMAT}")
endif()
# The loader may place the DLL anywhere, and its data is never executable.
foreach(flag DYNAMIC_BASE NX_COMPAT)
  if(NOT listing MATCHES "DllCharacteristics[^\n]*\n([\t ]+[A-Z_]+\n)*[\t ]+${flag}\n")
    string(APPEND problems "\n  DllCharacteristics lack ${flag}")
  endif()
endforeach()

if(NOT export_listing MATCHES "\nName[ \t]+[0-9a-fA-F]+ kq_inds\\.dll")
  string(APPEND problems "\n  the export table does not name kq_inds.dll")
endif()
if(NOT export_listing MATCHES "Ordinal Base[ \t]+([0-9]+)")
  message(FATAL_ERROR "no ordinal base in the objdump listing of ${LIBRARY}")
endif()
set(base ${CMAKE_MATCH_1})

# Name rows are "[index] name", the index counting from the ordinal base.
section("[Ordinal/Name Pointer] Table" name_rows)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_rows "${name_rows}")
set(actual_names "")
foreach(name_row IN LISTS name_rows)
  string(REGEX MATCH "^\\[ *([0-9]+)\\] (.+)$" ignored "${name_row}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND actual_names "${ordinal} ${CMAKE_MATCH_2}")
endforeach()

# Address rows are "[index] +base[ordinal] rva"; ordinals without an address are left out.
section("Export Address Table -- Ordinal Base" address_rows)
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" address_rows "${address_rows}")
set(actual_ordinals "")
foreach(address_row IN LISTS address_rows)
  string(REGEX MATCH "([0-9]+)" ordinal "${address_row}")
  list(APPEND actual_ordinals ${ordinal})
endforeach()

foreach(kind names ordinals)
  list(SORT expected_${kind} COMPARE NATURAL)
  list(SORT actual_${kind} COMPARE NATURAL)
  if(NOT actual_${kind} STREQUAL expected_${kind})
    string(REPLACE ";" ", " actual "${actual_${kind}}")
    string(REPLACE ";" ", " expected "${expected_${kind}}")
    string(APPEND problems "\n  exported ${kind}: ${actual}\n  expected ${kind}: ${expected}")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_rows "${listing}")
set(imports "")
foreach(import_row IN LISTS import_rows)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${import_row}")
  list(APPEND imports "${dll}")
  string(TOUPPER "${dll}" dll_upper)
  if(NOT dll_upper MATCHES "^(KERNEL32|MSVCRT)\\.DLL$")
    string(APPEND problems "\n  imports from ${dll}")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${LIBRARY} does not match ${TABLE}:${problems}")
endif()
list(LENGTH expected_names count)
string(REPLACE ";" ", " imports "${imports}")
message(STATUS "${FORMAT}, ASLR and DEP; ${count} exports at their ordinals, as in the export table; imports from ${imports} only")
