# Checks that each floor's library calls nothing of the project that only a floor above it
# defines, run as a test:
#   cmake -DNM=nm -DLIBRARIES="libqvo_platform.a;libqvo_client.a;..." -P check_floor_links.cmake
# (ground first). Such a call links by chance: a program that links a floor without the ones
# above it (a test, a tool) fails as soon as the linker takes that object from the archive for
# some other symbol, e.g. a std::string member that the build type's inlining left out of line.
cmake_minimum_required(VERSION 3.25)
set(defined "")
set(missing "")
set(needed_count 0)
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} --undefined-only ${library} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${NM} --defined-only ${library} OUTPUT_VARIABLE own COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND defined "${own}")
  string(REGEX MATCHALL " U _Z[^\n]*" needed "${undefined}")
  list(LENGTH needed count)
  math(EXPR needed_count "${needed_count} + ${count}")
  get_filename_component(name ${library} NAME)
  foreach(entry IN LISTS needed)
    string(SUBSTRING "${entry}" 3 -1 symbol)
    # The project's own names: namespace qvo, mangled "3qvo".
    if(symbol MATCHES "3qvo")
      string(FIND "${defined}" " ${symbol}\n" at)
      if(at EQUAL -1)
        list(APPEND missing "${name}: ${symbol}")
      endif()
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES missing)
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "A floor calls what only a floor above it defines (c++filt names them):\n  ${text}")
endif()
list(LENGTH LIBRARIES floors)
message(STATUS "${floors} floors link alone with those below: ${needed_count} outside symbols needed, none from above")
