# Fails when the root of the source tree holds an entry that the README's layout table
# does not list. Besides the table's folders the root holds README.md, CMakeLists.txt,
# hidden entries and the build folder, build/.
#
#   cmake -DROOT=<source tree> -P CheckRoot.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "CheckRoot.cmake: set ROOT to the source tree")
endif()

# The first column of each table row names folders in backquotes: `tests/<folder>`.
file(STRINGS ${ROOT}/README.md rows REGEX "^\\| *`")
set(listed README.md CMakeLists.txt build)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\\|([^|]*)\\|.*" "\\1" first "${row}")
  string(REGEX MATCHALL "`[^`]+`" names "${first}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^`([^/`]+).*" "\\1" top "${name}")
    list(APPEND listed ${top})
  endforeach()
endforeach()

file(GLOB entries RELATIVE ${ROOT} ${ROOT}/*)
set(strays)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^\\." AND NOT entry IN_LIST listed)
    list(APPEND strays ${entry})
  endif()
endforeach()
if(strays)
  list(JOIN strays " " text)
  message(FATAL_ERROR "not in the README's layout table: ${text}")
endif()
message(STATUS "the root holds only what the layout table lists")
