# Starts (ACTION=start) or stops (ACTION=stop) the Wine session that the
# Windows tests share: one persistent wineserver for the throwaway prefix, so
# that the prefix is created once and each test starts quickly.
#   EMULATOR: the emulator command, '|' for ';', ending in wine or wine64 and
#   giving WINEPREFIX through `env` (or taking it from the environment)
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
list(POP_BACK emulator wine)
get_filename_component(wine_name "${wine}" NAME)
if(NOT wine_name MATCHES "^wine(64)?$")
  message(STATUS "the emulator ${wine} is not Wine: nothing to ${ACTION}")
  return()
endif()
get_filename_component(wine_dir "${wine}" DIRECTORY)
set(wineserver ${emulator} ${wine_dir}/wineserver)

set(prefix "$ENV{WINEPREFIX}")
foreach(word IN LISTS emulator)
  if(word MATCHES "^WINEPREFIX=(.+)$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(prefix STREQUAL "")
  message(FATAL_ERROR "no WINEPREFIX: the tests need a throwaway prefix, not ~/.wine")
endif()

# Everything Wine starts outlives this script; with the test's streams open it
# would keep CTest waiting.
set(quiet INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(ACTION STREQUAL "start")
  file(MAKE_DIRECTORY "${prefix}")
  # A run that was cut short may have left its session behind.
  execute_process(COMMAND ${wineserver} -k ${quiet})
  execute_process(COMMAND ${wineserver} -w ${quiet})
  execute_process(COMMAND ${wineserver} -p ${quiet} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot start ${wine_dir}/wineserver for ${prefix}")
  endif()
  # No Mono or Gecko installers and no desktop menu entries.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d"
                          ${emulator} ${wine} wineboot --init ${quiet} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot cannot prepare ${prefix}")
  endif()
  message(STATUS "Wine prefix ${prefix} ready")
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND ${wineserver} -k ${quiet})
  execute_process(COMMAND ${wineserver} -w ${quiet})
  message(STATUS "wineserver for ${prefix} stopped")
else()
  message(FATAL_ERROR "ACTION must be start or stop")
endif()
