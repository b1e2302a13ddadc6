# The two import libraries that ship beside kq_inds.dll, in import/ of the
# build directory (target kq_inds_import_libraries), both made from the
# export table for the target being built:
#  - kq_inds.lib, Microsoft's format (llvm-dlltool, from the plain
#    module-definition file), for the MSVC ABI toolchains (MSVC, clang-cl,
#    lld-link), whose names for the header's declarations are the DLL's own.
#    Its short import members are what an x86 link under /SAFESEH accepts.
#    MinGW's ld reads it too, for C programs declared with kq_inds_c.h.
#  - libkq_inds.dll.a, for MinGW g++ (GNU dlltool): its Itanium names,
#    imported under the DLL's Microsoft names.
# Neither depends on the DLL's contents, only on its name and the table.
function(kq_inds_add_import_libraries table plain_def)
  find_program(KQ_INDS_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16
    DOC "llvm-dlltool, which makes the Microsoft-format import library")
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "the import libraries need the toolchain's dlltool (CMAKE_DLLTOOL)")
  endif()
  set(dir ${PROJECT_BINARY_DIR}/import)
  file(MAKE_DIRECTORY ${dir})
  set(mingw_def ${PROJECT_BINARY_DIR}/exports/libkq_inds.dll.def)
  kq_inds_write_mingw_import_definitions("${table}" ${mingw_def})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  else()
    set(machine i386:x86-64)
  endif()
  if(KQ_INDS_LLVM_DLLTOOL)
    set(microsoft_library ${KQ_INDS_LLVM_DLLTOOL} -m ${machine} -d ${plain_def} -D kq_inds.dll -l ${dir}/kq_inds.lib)
  else()
    # GNU dlltool's members are not marked safe for /SAFESEH; everything else links them.
    message(WARNING "no llvm-dlltool: kq_inds.lib is made by GNU dlltool, which an x86 link under /SAFESEH rejects")
    # The Microsoft names take no leading underscore on x86 either.
    set(microsoft_library ${CMAKE_DLLTOOL} --no-leading-underscore -d ${plain_def} -D kq_inds.dll -t kq_inds_lib
      -l kq_inds.lib)
  endif()
  # GNU dlltool names its members after its temporary files (-t) and its
  # symbols after the library as given (-l): both without a path of the build.
  add_custom_command(OUTPUT ${dir}/kq_inds.lib ${dir}/libkq_inds.dll.a
    COMMAND ${microsoft_library}
    COMMAND ${CMAKE_DLLTOOL} -d ${mingw_def} -D kq_inds.dll -t kq_inds -l libkq_inds.dll.a
    WORKING_DIRECTORY ${dir}
    DEPENDS ${plain_def} ${mingw_def}
    COMMENT "Import libraries kq_inds.lib and libkq_inds.dll.a")
  add_custom_target(kq_inds_import_libraries ALL DEPENDS ${dir}/kq_inds.lib ${dir}/libkq_inds.dll.a)
endfunction()
