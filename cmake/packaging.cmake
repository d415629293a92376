# Install rules and packages: a Debian package of a Linux build (native or
# cross), an archive of the static Linux builds, a zip of each Windows build
# (64-bit, 32-bit) with the manual as plain text.
include(GNUInstallDirs)

set(CPSTAMP_MANPAGE "${PROJECT_SOURCE_DIR}/man/cpstamp.1")

if(WIN32)
  # A zip is unpacked and run in place: the program and its manual side by side.
  install(TARGETS cpstamp RUNTIME DESTINATION .)

  # Windows users have no man(1); give them the page rendered to plain text.
  # A zip without it would leave them with the usage text alone.
  find_program(CPSTAMP_GROFF groff)
  if(NOT CPSTAMP_GROFF)
    message(FATAL_ERROR "groff not found: the Windows build renders its manual, cpstamp.txt, "
                        "with it. Install groff (Debian: apt-get install groff-base), or point "
                        "CPSTAMP_GROFF at one.")
  endif()
  set(CPSTAMP_MANUAL_TXT "${PROJECT_BINARY_DIR}/cpstamp.txt")
  add_custom_command(
    OUTPUT "${CPSTAMP_MANUAL_TXT}"
    COMMAND "${CMAKE_COMMAND}" -DGROFF=${CPSTAMP_GROFF} -DIN=${CPSTAMP_MANPAGE}
            -DOUT=${CPSTAMP_MANUAL_TXT} -P "${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake"
    DEPENDS "${CPSTAMP_MANPAGE}" "${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake"
    COMMENT "Rendering the manual as plain text"
    VERBATIM)
  add_custom_target(cpstamp_manual ALL DEPENDS "${CPSTAMP_MANUAL_TXT}")
  install(FILES "${CPSTAMP_MANUAL_TXT}" DESTINATION .)
  # The licence goes with the program, as in the Debian package; named so
  # that Windows opens it as text.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION . RENAME copyright.txt)
else()
  install(TARGETS cpstamp RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

  # Debian's policy: manual pages and changelogs compressed, with no name or
  # time stamp in the gzip header, so that equal sources give equal packages.
  find_program(CPSTAMP_GZIP gzip REQUIRED)
  set(doc_dir "${PROJECT_BINARY_DIR}/doc")
  set(manpage_gz "${doc_dir}/cpstamp.1.gz")
  set(changelog_gz "${doc_dir}/changelog.gz")
  add_custom_command(
    OUTPUT "${manpage_gz}" "${changelog_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${doc_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CPSTAMP_MANPAGE}" "${doc_dir}/cpstamp.1"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/changelog"
            "${doc_dir}/changelog"
    COMMAND "${CPSTAMP_GZIP}" -9nf "${doc_dir}/cpstamp.1" "${doc_dir}/changelog"
    DEPENDS "${CPSTAMP_MANPAGE}" "${PROJECT_SOURCE_DIR}/packaging/changelog"
    COMMENT "Compressing the manual page and the changelog"
    VERBATIM)
  add_custom_target(cpstamp_docs ALL DEPENDS "${manpage_gz}" "${changelog_gz}")
  install(FILES "${manpage_gz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${changelog_gz}" "${PROJECT_SOURCE_DIR}/packaging/copyright"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}")

  # The archive for any Linux, unpacked and run in place like the Windows zip:
  # one folder with the program and its documents side by side. Its own
  # component, which a plain install leaves out.
  install(TARGETS cpstamp RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES "${CPSTAMP_MANPAGE}" "${PROJECT_SOURCE_DIR}/packaging/copyright"
          "${PROJECT_SOURCE_DIR}/README.md" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME "cpstamp")
set(CPACK_PACKAGE_VENDOR "cpstamp developers")
set(CPACK_PACKAGE_CONTACT "cpstamp developers <cpstamp@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the language ID byte of dBase table files")
# Wrapped by hand: the Debian control file wants lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
cpstamp writes a language ID, the byte at offset 29 of a dBase table header
that names the code page of the table's text, into .dbf files in place. It
reads and changes nothing else in the files, expands wildcard patterns itself,
and prints a reference list of known language ID values.]])
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME "win32")
  else()
    set(CPACK_SYSTEM_NAME "win64")
  endif()
else()
  # A Debian package where dpkg is at hand, an archive anywhere else.
  find_program(CPSTAMP_DPKG dpkg)
  if(CPSTAMP_DPKG)
    set(CPACK_GENERATOR "DEB")
  else()
    set(CPACK_GENERATOR "TGZ")
  endif()
  # cpack -G TGZ: cpstamp-VERSION-linux-NAME.tar.gz, of the archive
  # component alone (cmake/cpack_generators.cmake).
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  # Directories 0755 in the package, whatever the umask of the build.
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb_permissions.cmake")
  # Architecture: CPack asks dpkg when it is left unset, which names the
  # build machine's; the linux preset's comes from its line of
  # linux-architectures.txt.
  if(CPSTAMP_LINUX_DEBIAN_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CPSTAMP_LINUX_DEBIAN_ARCH})
  endif()
  find_program(CPSTAMP_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(CPSTAMP_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    # The program uses the C part of the standard library only.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
endif()

include(CPack)
