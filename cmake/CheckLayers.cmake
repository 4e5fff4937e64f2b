# Fails when an include crosses a layer the wrong way:
#   - the library (include/ and platform/)
#     includes Qt, vcl or components;
#   - vcl includes components;
#   - a file spells a header from the repository root ("include/utils/throw.h"),
#     where every library exports its own root and a header has one spelling.
#
#   cmake -DROOT=<source tree> -P CheckLayers.cmake
#
# Prints every offending include and "<n> layer violations" before failing.
if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers.cmake: set ROOT to the source tree")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(qt_header "${include_line}(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*[>\"]|q[a-z0-9_]*\\.h[>\"])")
# <quadmath.h> is the one system header that looks like a lower-case Qt header.
set(not_qt_header "${include_line}quadmath\\.h>")
set(gui_header "${include_line}(vcl|components)/")
set(components_header "${include_line}components/")
set(root_spelled "${include_line}((include|tests|fuzz|bench)/|\\.\\./)")

set(violations "")

# Adds "file: what: line" for every include line of the files that matches the pattern.
function(check_files files pattern what)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "${include_line}")
    foreach(line IN LISTS includes)
      if(line MATCHES "${pattern}" AND NOT line MATCHES "${not_qt_header}")
        file(RELATIVE_PATH rel ${ROOT} ${file})
        string(STRIP "${line}" line)
        list(APPEND violations "${rel}: ${what}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE library_files ${ROOT}/include/*.h ${ROOT}/include/*.cpp
                                ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
check_files("${library_files}" "${qt_header}" "the library includes Qt")
check_files("${library_files}" "${gui_header}" "the library includes a GUI layer")

file(GLOB_RECURSE vcl_files ${ROOT}/vcl/*.h ${ROOT}/vcl/*.cpp)
check_files("${vcl_files}" "${components_header}" "vcl includes components")

set(all_files)
foreach(dir include platform vcl components app tests fuzz bench)
  file(GLOB_RECURSE found ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  list(APPEND all_files ${found})
endforeach()
# Fixtures are data, among them the trees this check is tested on.
list(FILTER all_files EXCLUDE REGEX "^${ROOT}/tests/fixtures/")
check_files("${all_files}" "${root_spelled}" "header spelled from the repository root")

list(LENGTH violations count)
if(count GREATER 0)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "${text}\n${count} layer violations")
endif()
message(STATUS "0 layer violations")
