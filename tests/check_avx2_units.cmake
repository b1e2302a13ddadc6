# Fails if a unit built with -mavx2 or -mavx512f defines code the linker
# could share: a weak or unique function (an inline function, a template
# instantiation) may be the copy it keeps for baseline callers as well,
# which would then run AVX2 or AVX-512 instructions on processors without
# them. Weak data (V, such as the exception personality's DW.ref word)
# holds no instructions.
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "_avx(2|512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only --format=posix ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
      set(symbol ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(NOT type MATCHES "^[TtrbdNV]$")
        message(FATAL_ERROR "${object} defines ${symbol} as '${type}'")
      endif()
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "${checked} AVX2 and AVX-512 units, none sharing code")
