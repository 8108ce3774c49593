# Checks that the core library calls nothing of the project that only another library defines,
# run as a test:   cmake -DNM=nm -DLIBRARY=libqvo_core.a -P check_core_links.cmake
# Such a call links by chance: a program that links the core without the platform library (a
# test, a tool) fails as soon as the linker takes that object from the archive for some other
# symbol, e.g. a std::string member that the build type's inlining left out of line.
execute_process(COMMAND ${NM} --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} --defined-only ${LIBRARY} OUTPUT_VARIABLE defined COMMAND_ERROR_IS_FATAL ANY)

string(REGEX MATCHALL " U _Z[^\n]*" needed "${undefined}")
set(missing "")
foreach(entry IN LISTS needed)
  string(SUBSTRING "${entry}" 3 -1 symbol)
  # The project's own names: namespace qvo, mangled "3qvo".
  if(symbol MATCHES "3qvo")
    string(FIND "${defined}" " ${symbol}\n" at)
    if(at EQUAL -1)
      list(APPEND missing "${symbol}")
    endif()
  endif()
endforeach()

list(REMOVE_DUPLICATES missing)
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "The core calls what only another library defines (c++filt names them):\n  ${text}")
endif()
list(LENGTH needed count)
message(STATUS "The core links alone: ${count} outside symbols it needs, none of the project's")
