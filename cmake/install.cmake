# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
# bin/ilbm, lib/libilbmfilter.so and lib/libpxkernel.so, the headers a host needs under
# include/ilbm-filter/, and the manual page ilbm(1).
if(WIN32)
  return()
endif()

# Installed side by side in lib/, the module finds the kernel beside itself.
set_target_properties(ilbmfilter pxkernel PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ilbmfilter pxkernel LIBRARY DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/host/host_records.h ${PROJECT_SOURCE_DIR}/host/kernel.h
        DESTINATION include/ilbm-filter/host)
install(FILES ${PROJECT_SOURCE_DIR}/frame/filter_api.h ${PROJECT_SOURCE_DIR}/frame/export.h
              ${PROJECT_SOURCE_DIR}/frame/protocol/result_codes.h DESTINATION include/ilbm-filter/frame)
if(TARGET ilbm)
  install(TARGETS ilbm RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/ilbm.1 DESTINATION share/man/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ilbm-filter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "IFF ILBM image filter module and the ilbm command (ILBM to and from PNG/PNM)")
set(CPACK_PACKAGE_CONTACT "ilbm-filter developers <ilbm-filter@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libpng16-16 | libpng16-16t64")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
