# The Windows zip: the applet, a read-me for players and the licence texts, in a folder of
# its own. Text files get CRLF line ends for Notepad.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QVO_WINDOWS_FLAVOUR win64)
  set(QVO_MINGW_RUNTIME_PACKAGE mingw-w64-x86-64-dev)
else()
  set(QVO_WINDOWS_FLAVOUR win32)
  set(QVO_MINGW_RUNTIME_PACKAGE mingw-w64-i686-dev)
endif()

# -static links the mingw-w64 runtime and winpthreads into the program; their licences ask
# for their notices to travel with it. Debian's copyright file of that runtime holds them all.
set(QVO_MINGW_RUNTIME_LICENCE /usr/share/doc/${QVO_MINGW_RUNTIME_PACKAGE}/copyright)
if(NOT EXISTS ${QVO_MINGW_RUNTIME_LICENCE})
  message(FATAL_ERROR "${QVO_MINGW_RUNTIME_LICENCE} is missing: install ${QVO_MINGW_RUNTIME_PACKAGE}")
endif()

# A text file as is (no @VARIABLE@ replaced: licences hold mail addresses), with CRLF ends.
function(qvo_windows_text source target)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${QVO_PACKAGING_DIR}/${target} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${QVO_PACKAGING_DIR}/${target} DESTINATION .)
endfunction()

install(TARGETS qvo-lcd RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
  ${QVO_PACKAGING_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${QVO_PACKAGING_DIR}/README.txt DESTINATION .)
qvo_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
qvo_windows_text(${PROJECT_SOURCE_DIR}/render/fonts/OFL.txt OFL.txt)
qvo_windows_text(${QVO_MINGW_RUNTIME_LICENCE} mingw-w64-runtime-licence.txt)
# The web view's libraries, linked in statically (cmake/windows_web_deps.cmake).
qvo_windows_text(${QVO_WEB_LICENSES_DIR}/libmicrohttpd-COPYING.txt libmicrohttpd-licence.txt)
qvo_windows_text(${QVO_WEB_LICENSES_DIR}/libspng-LICENSE.txt libspng-licence.txt)
qvo_windows_text(${QVO_WEB_LICENSES_DIR}/zlib-copyright.txt zlib-licence.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME qvo-lcd-${PROJECT_VERSION}-${QVO_WINDOWS_FLAVOUR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
