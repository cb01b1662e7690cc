# The shared libraries a host finds in lib/: each with a versioned SONAME
# (libNAME.so.MAJOR), the file libNAME.so.VERSION and the development link
# libNAME.so, finding the others beside itself.
#
# ilbm_installed_library(target): the kernel, or any library hosts link.
# ilbm_installed_module(target): a filter module; the same, and named in the
#   package config and the pkg-config file (cmake/install.cmake) for hosts that load it.
# Windows DLLs keep their names; they are not installed this way.
function(ilbm_installed_library target)
  if(WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION lib)
endfunction()

function(ilbm_installed_module target)
  ilbm_installed_library(${target})
  set_property(GLOBAL APPEND PROPERTY ILBM_INSTALLED_MODULES ${target})
endfunction()
