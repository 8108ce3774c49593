# Checks the includes against the layers, run as a test:
#   cmake -DSOURCE_DIR=... -DCORE_SOURCES="a.cpp;b.cpp" -P check_layers.cmake
# The core (its sources and every header beside them) includes only C++ standard headers and
# the project's own, never a file of platform/linux or platform/windows. Nothing in platform/
# includes the client or the app, and above it every floor includes only its own and the
# floors below it. The displays (lcd/, web/) take finished frames: they include nothing of the
# client, the drawing library or the pages.
file(GLOB core_headers RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/app/*.hpp ${SOURCE_DIR}/client/*.hpp ${SOURCE_DIR}/lcd/*.hpp
  ${SOURCE_DIR}/lcd/sdk/*.hpp ${SOURCE_DIR}/pages/*.hpp ${SOURCE_DIR}/platform/*.hpp
  ${SOURCE_DIR}/render/*.hpp)
file(GLOB_RECURSE platform_files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/platform/*.hpp ${SOURCE_DIR}/platform/*.cpp)

# The floors above platform/, ground first.
set(floors client render pages lcd web app)

set(faults "")

# Appends "file:line: text" for each include line of the file that matches the pattern.
function(find_includes file pattern why)
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(.*)$")
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "${pattern}")
        list(APPEND faults "${file}:${number}: ${target} (${why})")
      endif()
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(file IN LISTS CORE_SOURCES core_headers)
  # A standard header is <name> without a dot or a slash; anything else in angle brackets
  # (unistd.h, sys/..., windows.h) belongs to an operating system or a library.
  find_includes(${file} "^<.*[./].*>|^\"platform/(linux|windows)/" "core includes the OS")
  math(EXPR checked "${checked} + 1")
endforeach()
foreach(file IN LISTS platform_files)
  find_includes(${file} "^\"(client|app)/" "platform includes the client or the app")
endforeach()
set(above "${floors}")
foreach(floor IN LISTS floors)
  list(REMOVE_AT above 0)
  if(NOT above)
    break()
  endif()
  list(JOIN above "|" upper)
  file(GLOB_RECURSE floor_files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${floor}/*.hpp ${SOURCE_DIR}/${floor}/*.cpp)
  foreach(file IN LISTS floor_files)
    find_includes(${file} "^\"(${upper})/" "${floor}/ includes a floor above it")
  endforeach()
endforeach()
file(GLOB_RECURSE display_files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/lcd/*.hpp ${SOURCE_DIR}/lcd/*.cpp ${SOURCE_DIR}/web/*.hpp ${SOURCE_DIR}/web/*.cpp)
foreach(file IN LISTS display_files)
  find_includes(${file} "^\"(client|render|pages)/" "a display includes what it shows")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no core sources given")
endif()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "includes against the layers:\n${report}")
endif()
message(STATUS "${checked} core files include no OS header")
