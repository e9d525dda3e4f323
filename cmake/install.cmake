# Installation of the program, its manual page, copyright and changelog, and a
# Debian package of them (`cpack -G DEB` in the build folder).

include(GNUInstallDirs)

install(TARGETS cifsplit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS cifsplit_cif_reader cifsplit_archive LIBRARY DESTINATION ${CIFSPLIT_CIF_READER_INSTALL_DIR})
# A stripped install (cpack, `cmake --install --strip`) also drops the compiler's
# notes, which plain strip keeps and Debian's tools remove.
if(CMAKE_STRIP)
  foreach(installed IN ITEMS "${CMAKE_INSTALL_BINDIR}/cifsplit" "${CIFSPLIT_CIF_READER_INSTALL_DIR}/cifsplit-check.so"
                            "${CIFSPLIT_CIF_READER_INSTALL_DIR}/cifsplit-archive.so")
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

# Debian installs manual pages and changelogs compressed; -n keeps the time
# stamp out, so the package is the same from build to build. Installed as
# they are where there is no gzip.
find_program(CIFSPLIT_GZIP gzip)
function(cifsplit_install_compressed source copy destination what)
  if(CIFSPLIT_GZIP)
    add_custom_command(
      OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${CIFSPLIT_GZIP} -9 -n -f ${copy}
      DEPENDS ${source}
      COMMENT "Compressing the ${what}"
      VERBATIM)
    string(MAKE_C_IDENTIFIER "cifsplit_${what}" target)
    add_custom_target(${target} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination})
  endif()
endfunction()

cifsplit_install_compressed(${PROJECT_SOURCE_DIR}/man/cifsplit.1 ${PROJECT_BINARY_DIR}/man/cifsplit.1
                            ${CMAKE_INSTALL_MANDIR}/man1 "manual page")

# The Debian copyright file, in the machine-readable format, made from LICENSE so
# that the two cannot drift apart.
set(cifsplit_license ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cifsplit_license})
file(READ ${cifsplit_license} cifsplit_license_text)
if(NOT cifsplit_license_text MATCHES "Copyright \\(c\\) ([^\n]+)\n[ \t]*\n(.+)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by the licence text")
endif()
set(cifsplit_copyright_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" cifsplit_license_body)
# Each licence line indented by one blank, and each blank line written as " .".
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" cifsplit_license_body "${cifsplit_license_body}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" cifsplit_license_body "${cifsplit_license_body}")
string(REPLACE "\n" "\n " cifsplit_license_body " ${cifsplit_license_body}")
set(cifsplit_copyright ${PROJECT_BINARY_DIR}/packaging/copyright)
file(WRITE ${cifsplit_copyright}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${cifsplit_copyright_holders}
License: Expat
Comment: The MIT licence of the file LICENSE; this format calls it Expat.

License: Expat
${cifsplit_license_body}
")
install(FILES ${cifsplit_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants the changelog of a package whose version has no Debian revision
# as changelog.gz, in its own changelog format.
cifsplit_install_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
                            ${CMAKE_INSTALL_DOCDIR} "changelog")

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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libarchive13, zlib1g")
endif()

include(CPack)
