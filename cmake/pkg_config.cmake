# kq_inds.pc in <libdir>/pkgconfig, for builds that use pkg-config:
#   cc app.c $(pkg-config --cflags --libs kq_inds)
# Its prefix is relative to the file (${pcfiledir}), so the same file serves
# the tarball wherever it is unpacked and the Debian package's /usr.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "kq_inds.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH kq_inds_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" kq_inds_pc_up "${kq_inds_pc_up}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kq_inds.pc.in ${PROJECT_BINARY_DIR}/kq_inds.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kq_inds.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
