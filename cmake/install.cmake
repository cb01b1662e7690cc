# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
# bin/ilbm; in lib/ the filter modules libiffpictures.so.0 and libilbmfilter.so.0 and the
# kernel libpxkernel.so.0
# (cmake/installed_libraries.cmake), the pkg-config file and the CMake package; the C
# interface under include/ilbm-filter/; the manual page ilbm(1); the licence, changelog
# and host contract under share/doc/ilbm-filter/.
if(WIN32)
  return()
endif()

install(DIRECTORY ${ILBM_C_INTERFACE} DESTINATION include)

# The modules hosts load, by the SONAME a host asks the dynamic linker for.
get_property(modules GLOBAL PROPERTY ILBM_INSTALLED_MODULES)
set(ILBM_PC_MODULE "$<TARGET_SONAME_FILE_NAME:ilbmfilter>")
set(ILBM_PC_MODULES)
set(ILBM_CONFIG_MODULES)
set(ILBM_CONFIG_MODULE_TARGETS)
foreach(module ${modules})
  string(APPEND ILBM_PC_MODULES " \${libdir}/$<TARGET_SONAME_FILE_NAME:${module}>")
  string(APPEND ILBM_CONFIG_MODULES
         " \"\${_ilbm_filter_prefix}/lib/$<TARGET_SONAME_FILE_NAME:${module}>\"")
  string(APPEND ILBM_CONFIG_MODULE_TARGETS
         "  add_library(ilbm-filter::${module} SHARED IMPORTED)\n"
         "  set_target_properties(ilbm-filter::${module} PROPERTIES\n"
         "    IMPORTED_LOCATION \"\${_ilbm_filter_prefix}/lib/$<TARGET_FILE_NAME:${module}>\"\n"
         "    IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:${module}>\"\n"
         "    INTERFACE_LINK_LIBRARIES ilbm-filter::pxkernel)\n")
endforeach()
string(STRIP "${ILBM_PC_MODULES}" ILBM_PC_MODULES)
string(STRIP "${ILBM_CONFIG_MODULES}" ILBM_CONFIG_MODULES)
set(packaging ${PROJECT_BINARY_DIR}/packaging)
foreach(template ilbm-filter.pc ilbm-filter-config.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${template}.in ${packaging}/${template}.genex
                 @ONLY)
  file(GENERATE OUTPUT ${packaging}/${template} INPUT ${packaging}/${template}.genex)
endforeach()
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${packaging}/ilbm-filter-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${packaging}/ilbm-filter.pc DESTINATION lib/pkgconfig)
install(FILES ${packaging}/ilbm-filter-config.cmake ${packaging}/ilbm-filter-config-version.cmake
        DESTINATION lib/cmake/ilbm-filter)

# The licence in the Debian copyright format, made from LICENSE; the changelog and the
# manual page compressed as Debian keeps them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" notice "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" terms "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" terms "${terms}")
string(STRIP "${terms}" terms)
file(WRITE ${packaging}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ilbm-filter\n\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n ${terms}\n")
find_program(GZIP gzip REQUIRED)
set(compressed ${packaging}/changelog.gz ${packaging}/ilbm.1.gz)
add_custom_command(OUTPUT ${compressed}
                   COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                           > ${packaging}/changelog.gz
                   COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/tools/ilbm.1 > ${packaging}/ilbm.1.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                           ${PROJECT_SOURCE_DIR}/tools/ilbm.1)
add_custom_target(compressed_documents ALL DEPENDS ${compressed})
install(FILES ${packaging}/copyright ${packaging}/changelog.gz ${PROJECT_SOURCE_DIR}/docs/host-api.md
        DESTINATION share/doc/ilbm-filter)
if(TARGET ilbm)
  install(TARGETS ilbm RUNTIME DESTINATION bin)
  install(FILES ${packaging}/ilbm.1.gz DESTINATION share/man/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ilbm-filter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "IFF ILBM image filter module and the ilbm command (ILBM to and from PNG/PNM)")
# The package's long description, after the summary line (lines of at most 80 columns).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The filter module libilbmfilter reads and writes Amiga IFF ILBM pictures
(1 to 8 planes with a colour map, HAM6 and HAM8, 24 planes and other depths,
stored or ByteRun1-compressed) and edits the pages of multi-page CAT files in
place. Imaging hosts load it at run time and call its five entry points; the
kernel library libpxkernel serves it files, palettes and bitmaps. The C
headers, a pkg-config file and a CMake package are included for hosts.
.
The ilbm command converts ILBM to and from PNG and Netpbm, describes files
and their chunks, edits multi-page files safely and salvages damaged ones.")
set(CPACK_PACKAGE_CONTACT "ilbm-filter maintainers <maintainers@ilbm-filter.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The command needs the package's own kernel library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/host)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libpng16-16 | libpng16-16t64")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
