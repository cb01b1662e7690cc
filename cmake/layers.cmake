# The layers of the house are targets, and a target's include path shows only
# the headers of the layers it links: an include that points up the house does
# not compile.
#
# ilbm_offer_headers(target scope path...) links each header named (a header
# file, or a folder for every header in it, relative to the current source
# folder) into a tree of the target's own in the build folder, under its path
# from the project root, and puts that tree on the target's include path with
# the given scope. "frame/protocol/result_codes.h" keeps its name; only those that link
# the target can include it. A header of the C interface (include/, named by an
# absolute path) keeps its installed name: "ilbm-filter/host/kernel.h".
function(ilbm_offer_headers target scope)
  set(tree ${CMAKE_BINARY_DIR}/offered/${target})
  # Only links to files live in the tree, so removing it leaves the sources alone.
  file(REMOVE_RECURSE ${tree})
  set(headers)
  foreach(path ${ARGN})
    get_filename_component(full ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(IS_DIRECTORY ${full})
      file(GLOB found CONFIGURE_DEPENDS ${full}/*.h)
      list(APPEND headers ${found})
    elseif(EXISTS ${full})
      list(APPEND headers ${full})
    else()
      message(FATAL_ERROR "ilbm_offer_headers(${target}): no ${path}")
    endif()
  endforeach()
  foreach(header ${headers})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    string(REGEX REPLACE "^include/" "" name ${name})
    get_filename_component(parent ${tree}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${header} ${tree}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${tree})
endfunction()
