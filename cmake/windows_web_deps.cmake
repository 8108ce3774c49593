# The Windows builds' web view libraries: libmicrohttpd and libspng built static from Debian's
# source packages by tools/windows-web-deps.sh, once per build folder (again only when that
# script or the target changes), zlib from Debian's mingw-w64 package. Defines the imported
# targets qvo_microhttpd and qvo_spng.
set(QVO_WEB_DEPS_DIR ${PROJECT_BINARY_DIR}/windows-web-deps)
set(QVO_WEB_DEPS_PREFIX ${QVO_WEB_DEPS_DIR}/prefix)
file(SHA256 ${CMAKE_SOURCE_DIR}/tools/windows-web-deps.sh QVO_WEB_DEPS_SCRIPT_HASH)
string(SUBSTRING "${QVO_WEB_DEPS_SCRIPT_HASH}" 0 16 QVO_WEB_DEPS_KEY)
set(QVO_WEB_DEPS_STAMP ${QVO_WEB_DEPS_PREFIX}/built-${QVO_MINGW_TRIPLE}-${QVO_WEB_DEPS_KEY})

if(NOT EXISTS ${QVO_WEB_DEPS_STAMP})
  message(STATUS "Building libmicrohttpd and libspng for ${QVO_MINGW_TRIPLE} from Debian's "
                 "sources (once per build folder, a few minutes)")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/tools/windows-web-deps.sh ${QVO_MINGW_TRIPLE}
            ${QVO_WEB_DEPS_PREFIX} ${QVO_WEB_DEPS_DIR}/work
    RESULT_VARIABLE QVO_WEB_DEPS_RESULT)
  if(NOT QVO_WEB_DEPS_RESULT EQUAL 0)
    message(FATAL_ERROR "tools/windows-web-deps.sh ${QVO_MINGW_TRIPLE} failed")
  endif()
  file(TOUCH ${QVO_WEB_DEPS_STAMP})
endif()

find_library(QVO_MINGW_ZLIB NAMES libz.a z REQUIRED)

add_library(qvo_microhttpd STATIC IMPORTED)
set_target_properties(qvo_microhttpd PROPERTIES
  IMPORTED_LOCATION ${QVO_WEB_DEPS_PREFIX}/lib/libmicrohttpd.a
  INTERFACE_INCLUDE_DIRECTORIES ${QVO_WEB_DEPS_PREFIX}/include
  # microhttpd.h brings <windows.h> in through winsock2.h.
  INTERFACE_COMPILE_DEFINITIONS "NOMINMAX;WIN32_LEAN_AND_MEAN"
  INTERFACE_LINK_LIBRARIES "ws2_32")

add_library(qvo_spng STATIC IMPORTED)
set_target_properties(qvo_spng PROPERTIES
  IMPORTED_LOCATION ${QVO_WEB_DEPS_PREFIX}/lib/libspng.a
  INTERFACE_INCLUDE_DIRECTORIES ${QVO_WEB_DEPS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
  INTERFACE_LINK_LIBRARIES ${QVO_MINGW_ZLIB})

# The licence texts the zips carry beside the program.
set(QVO_WEB_LICENSES_DIR ${QVO_WEB_DEPS_PREFIX}/licenses)
