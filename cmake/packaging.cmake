# What a player installs: the Debian package on Linux, a zip on Windows. The version is the
# project's VERSION; `tools/package.sh` builds all three into dist/.
set(CPACK_PACKAGE_NAME qvo-lcd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The qvo-lcd developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show a game character's values on a G15 keyboard LCD")
set(QVO_PACKAGE_MAINTAINER "qvo-lcd developers <qvo-lcd@users.noreply.github.com>"
  CACHE STRING "Maintainer of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${QVO_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(QVO_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/package_zip.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/package_deb.cmake)
endif()

include(CPack)
