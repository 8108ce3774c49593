# The Debian package, made by CPack's DEB generator: the version comes straight from the
# project, and dpkg-shlibdeps computes the dependencies from the built program.
include(GNUInstallDirs)

# Debian wants user units in /usr/lib/systemd/user; under any other prefix (~/.local, say)
# systemd looks in <prefix>/share/systemd/user.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QVO_USER_UNIT_DIR lib/systemd/user CACHE STRING "Where the systemd user unit goes")
else()
  set(QVO_USER_UNIT_DIR ${CMAKE_INSTALL_DATADIR}/systemd/user CACHE STRING "Where the systemd user unit goes")
endif()

set(QVO_INSTALLED_APPLET ${CMAKE_INSTALL_FULL_BINDIR}/qvo-lcd)
set(QVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qvo-lcd)
# Dated by SOURCE_DATE_EPOCH when set (tools/package.sh: the last commit), for a package that
# is the same each time it is made from one commit.
string(TIMESTAMP QVO_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP QVO_RELEASE_DAY "%Y-%m-%d" UTC)

# Licence texts as the body of a copyright-file paragraph: indented, blank lines as " .".
function(qvo_copyright_body file variable)
  file(READ ${file} text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]*\r?\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
  string(REGEX REPLACE "\n (\n|$)" "\n .\\1" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(qvo_man_path path variable)
  string(REPLACE "-" "\\-" escaped "${path}")
  set(${variable} "${escaped}" PARENT_SCOPE)
endfunction()

# Configured and compressed as Debian ships them (gzip -n: no name or time inside).
function(qvo_gzipped_text template target)
  configure_file(${template} ${QVO_PACKAGING_DIR}/${target} @ONLY)
  execute_process(COMMAND gzip -9nkf ${QVO_PACKAGING_DIR}/${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${QVO_PACKAGING_DIR}/${target}")
  endif()
endfunction()

qvo_copyright_body(${PROJECT_SOURCE_DIR}/LICENSE QVO_PROJECT_LICENCE_TEXT)
qvo_copyright_body(${PROJECT_SOURCE_DIR}/render/fonts/OFL.txt QVO_FONT_LICENCE_TEXT)
qvo_man_path(${QVO_INSTALLED_APPLET} QVO_MAN_APPLET)
qvo_man_path(${CMAKE_INSTALL_PREFIX}/${QVO_USER_UNIT_DIR}/qvo-lcd.service QVO_MAN_UNIT)
qvo_man_path(${CMAKE_INSTALL_PREFIX}/${QVO_DOC_DIR}/copyright QVO_MAN_COPYRIGHT)

configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${QVO_PACKAGING_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/qvo-lcd.service.in ${QVO_PACKAGING_DIR}/qvo-lcd.service @ONLY)
qvo_gzipped_text(${PROJECT_SOURCE_DIR}/packaging/qvo-lcd.1.in qvo-lcd.1)
qvo_gzipped_text(${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog)

install(TARGETS qvo-lcd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QVO_PACKAGING_DIR}/qvo-lcd.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QVO_PACKAGING_DIR}/qvo-lcd.service DESTINATION ${QVO_USER_UNIT_DIR})
# The LCD keyboard's hidraw node for the session's user (--lcd hidraw); udev reads rules only
# from its own folders, so an install elsewhere (~/.local) leaves the rule to the user.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-qvo-lcd-hidraw.rules
    DESTINATION lib/udev/rules.d)
endif()
install(FILES ${QVO_PACKAGING_DIR}/copyright ${QVO_PACKAGING_DIR}/changelog.gz
  ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QVO_DOC_DIR})
# What the installed README links to, so that its links lead somewhere there too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${QVO_DOC_DIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME qvo-lcd_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The LCD manager of a real keyboard; the terminal preview and the file need no daemon.
# libmicrohttpd is opened at run time, only for --web, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g15daemon, libmicrohttpd12")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY in front as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A background applet that finds running game clients (processes named
qvo_client.exe, native or under Wine), reads the shown character's values
out of the client's memory and draws them on the 160x43 LCD of a G15-class
keyboard through g15daemon: name, clock, gauges for HP, MP and experience,
skill points, strength, intelligence, level and client number. A terminal
preview and a PGM file serve machines without the keyboard.
Reading another process needs permission: see PERMISSIONS in qvo-lcd(1).")
