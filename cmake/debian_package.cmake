# `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr: one
# package with the library in the multiarch directory, the header, the CMake
# package and kq. Debian names allow no underscore.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kq-inds)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Eight technical-analysis indicators as a shared library loaded by charting hosts, \
with results bit-identical on every platform, its C++ header and CMake package, and the kq command-line tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(KQ_INDS_PACKAGE_MAINTAINER "kq_inds developers <kq-inds@example.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KQ_INDS_PACKAGE_MAINTAINER}")
# Depends from what the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)

# The licence in Debian's machine-readable form (DEP-5), written from LICENSE:
# installed as copyright beside LICENSE, which the package puts in
# /usr/share/doc/kq-inds when configured with CMAKE_INSTALL_DOCDIR=share/doc/kq-inds
# (scripts/release does). Debian calls the MIT text "Expat".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kq_inds_licence)
if(NOT kq_inds_licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE does not start with \"MIT License\" and its copyright line")
endif()
set(kq_inds_copyright_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" kq_inds_licence_text)
string(REPLACE "\n\n" "\n.\n" kq_inds_licence_text "${kq_inds_licence_text}")
string(REPLACE "\n" "\n " kq_inds_licence_text "${kq_inds_licence_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${KQ_INDS_PACKAGE_MAINTAINER}

Files: *
Copyright: ${kq_inds_copyright_holders}
License: Expat
Comment: the MIT License, as in LICENSE

License: Expat
 ${kq_inds_licence_text}
")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
