# Installation of the program and its manual page, and a Debian package of both
# (`cpack -G DEB` in the build folder).

include(GNUInstallDirs)

install(TARGETS cifsplit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian installs manual pages compressed; -n keeps the time stamp out, so the
# package is the same from build to build.
set(cifsplit_man_page ${PROJECT_SOURCE_DIR}/man/cifsplit.1)
find_program(CIFSPLIT_GZIP gzip)
if(CIFSPLIT_GZIP)
  set(cifsplit_man_copy ${PROJECT_BINARY_DIR}/man/cifsplit.1)
  add_custom_command(
    OUTPUT ${cifsplit_man_copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${cifsplit_man_page} ${cifsplit_man_copy}
    COMMAND ${CIFSPLIT_GZIP} -9 -n -f ${cifsplit_man_copy}
    DEPENDS ${cifsplit_man_page}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(cifsplit_man_page ALL DEPENDS ${cifsplit_man_copy}.gz)
  install(FILES ${cifsplit_man_copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${cifsplit_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME cifsplit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "cifsplit maintainers <maintainers@cifsplit.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)

find_program(CIFSPLIT_DPKG_DEB dpkg-deb)
if(CIFSPLIT_DPKG_DEB)
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary line first and indents this text as Debian wants it.
set(CPACK_PACKAGE_DESCRIPTION "cifsplit reads a crystallographic information file (CIF) holding several
data blocks and writes each block into a numbered file of its own, with
the bookkeeping, computing, experiment and refinement-statistics items
removed and the publication header copied into blocks that lack one.")
find_program(CIFSPLIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CIFSPLIT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
