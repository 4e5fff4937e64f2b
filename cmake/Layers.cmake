# Each library exports only its own headers, spelled from its folder's name
# ("vcl/graphics.h"), without making the repository root an include directory:
# the root would let any target reach every other layer's headers under a second
# spelling. A folder of the build tree holds a link to the one source folder, and
# that folder is what the target exports.
function(orv_header_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/header-roots/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()
