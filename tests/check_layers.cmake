cmake_minimum_required(VERSION 3.25)
# Fails when an include runs from a lower layer of src/ up into a higher one,
# or when a file outside the ABI layer, its tests and the host-program checks
# names the host's log file. Run with -DROOT=<source tree>.
#
# The layers, lowest first; a file may include its own layer and those below.
set(layers core simd indicators api abi)

file(GLOB_RECURSE sources RELATIVE ${ROOT}/src ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
set(problems "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  list(FIND layers ${layer} rank)
  if(rank EQUAL -1)
    string(APPEND problems "\n  src/${source}: in no layer (${layers})")
    continue()
  endif()
  file(STRINGS ${ROOT}/src/${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(included STREQUAL "kq_inds.h")
      set(included abi/kq_inds.h)
    endif()
    string(REGEX MATCH "^[^/]+" included_layer "${included}")
    list(FIND layers "${included_layer}" included_rank)
    if(included_rank EQUAL -1)
      string(APPEND problems "\n  src/${source}: includes \"${included}\", not rooted at src/")
    elseif(included_rank GREATER rank)
      string(APPEND problems "\n  src/${source}: ${layer} includes ${included} of the higher layer ${included_layer}")
    endif()
  endforeach()
endforeach()

# Only the ABI layer writes the log file; beyond it only tests name it (to
# see that nothing else writes it), and the fuzzer's check of the exports.
file(GLOB_RECURSE everything RELATIVE ${ROOT}
  ${ROOT}/src/* ${ROOT}/apps/* ${ROOT}/bindings/* ${ROOT}/bench/* ${ROOT}/fuzz/*)
foreach(file IN LISTS everything)
  if(file MATCHES "^src/abi/|/tests?/|/node_modules/|\\.(png|wasm)$|^fuzz/abi_check\\.cpp$")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} named REGEX "kq_inds\\.txt")
  if(named)
    string(APPEND problems "\n  ${file}: names the log file")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "layering broken:${problems}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of src/ include only their own layer and those below")
