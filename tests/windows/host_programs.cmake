# The programs that load the library and call its exports as the host does,
# shared by the Windows build and by the native build it compares itself with.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/export_table.cmake)
set(KQ_INDS_HOST_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(KQ_INDS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

# Writes the high, low and close of every row of a price file
# (date,open,high,low,close,volume) as C++ initialisers. They stay decimal
# literals, which every compiler rounds to the same doubles.
function(kq_inds_write_price_bars csv output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${csv}")
  file(STRINGS "${csv}" lines)
  list(POP_FRONT lines)
  get_filename_component(csv_name "${csv}" NAME)
  set(text "// Generated from ${csv_name} at configure time: high, low, close.\n")
  foreach(line IN LISTS lines)
    string(REPLACE "," ";" fields "${line}")
    list(GET fields 2 high)
    list(GET fields 3 low)
    list(GET fields 4 close)
    string(APPEND text "{${high}, ${low}, ${close}},\n")
  endforeach()
  kq_inds_write_if_changed("${output}" "${text}")
endfunction()

# Adds kq_inds_host_calls (the calls of export_calls.h) and
# kq_inds_print_vectors. The programs load the library at run time and never
# link it.
function(kq_inds_add_host_programs)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  kq_inds_write_export_rows(${KQ_INDS_ROOT}/src/abi/export_table.txt ${generated}/export_rows.inc)
  kq_inds_write_price_bars(${KQ_INDS_ROOT}/data/msft.csv ${generated}/msft_bars.inc)

  add_library(kq_inds_host_calls STATIC ${KQ_INDS_HOST_DIR}/export_calls.cpp ${KQ_INDS_HOST_DIR}/misaligned_call.cpp)
  target_include_directories(kq_inds_host_calls PUBLIC ${KQ_INDS_HOST_DIR} PRIVATE ${generated})
  target_link_libraries(kq_inds_host_calls PUBLIC kq_inds_flags)
  target_compile_features(kq_inds_host_calls PUBLIC cxx_std_20)

  add_executable(kq_inds_print_vectors ${KQ_INDS_HOST_DIR}/print_vectors.cpp)
  target_link_libraries(kq_inds_print_vectors PRIVATE kq_inds_host_calls ${CMAKE_DL_LIBS})
  add_dependencies(kq_inds_print_vectors kq_inds)
  if(NOT WIN32)
    target_compile_definitions(kq_inds_print_vectors PRIVATE KQ_INDS_LIBRARY="$<TARGET_FILE:kq_inds>")
  endif()
endfunction()

# Adds kq_inds_sample_host: the sample host of the Windows zips
# (packaging/sample_host.c), compiled as C++ through kq_inds.h and linked
# with `library` (a target or an import library). A copy named .cpp, since
# one source file has one language per directory.
function(kq_inds_add_cxx_sample_host library)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/generated/sample_host.cpp)
  configure_file(${KQ_INDS_ROOT}/packaging/sample_host.c ${source} COPYONLY)
  add_executable(kq_inds_sample_host ${source})
  target_include_directories(kq_inds_sample_host PRIVATE ${KQ_INDS_ROOT}/src/abi)
  target_link_libraries(kq_inds_sample_host PRIVATE kq_inds_flags ${library})
  target_compile_features(kq_inds_sample_host PRIVATE cxx_std_20)
endfunction()
