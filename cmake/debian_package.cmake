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
