# Fails if a unit built with -mavx2 defines anything but plain global
# functions. A weak or unique symbol (an inline function, a template
# instantiation) could be the copy the linker keeps for baseline callers as
# well, and would then run AVX2 instructions on processors without them.
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "_avx2\\.cpp\\.o(bj)?$")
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
      if(NOT type MATCHES "^[TtrbdN]$")
        message(FATAL_ERROR "${object} defines ${symbol} as '${type}'")
      endif()
    endif()
  endforeach()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "${checked} AVX2 units, none sharing code")
