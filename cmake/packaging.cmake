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
  set(CPSTAMP_README_SYSTEM "Windows")
  set(CPSTAMP_README_COPYRIGHT "copyright.txt")
  set(CPSTAMP_README_FILES [[
  cpstamp.exe     the program
  cpstamp.txt     its manual, as plain text
  copyright.txt   its licence
  README.txt      this text]])
  set(CPSTAMP_README_RUN [[
cpstamp.exe runs on Windows with nothing else installed: the win64 zip's on
64-bit Windows, the win32 zip's on 32-bit and 64-bit Windows alike. It is a
console program: start it at a command prompt.

At cmd, change to this folder, or put it on PATH, and start it by name, with
the tables' path; echo %ERRORLEVEL% then shows its exit status:

  cpstamp -c 201 C:\data\roads.dbf
  cpstamp -c 201 C:\data\*.dbf
  echo %ERRORLEVEL%

In PowerShell, which starts no program from the current folder by its name
alone, write .\cpstamp.exe here, or its whole path elsewhere; the exit status
is in $LASTEXITCODE. Write a pattern such as *.dbf bare: cpstamp expands it
itself, and takes it as a plain name within double quotes. "cpstamp -list"
prints the values it knows. Open cpstamp.txt in Notepad for the rest.]])
  # Notepad's text: CR LF line ends, those of the filled-in blocks too (which
  # configure_file's NEWLINE_STYLE leaves), and a name that opens as text.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/README.in)
  file(READ packaging/README.in readme)
  string(CONFIGURE "${readme}" readme @ONLY)
  string(REPLACE "\n" "\r\n" readme "${readme}")
  # Written only when it changes, as configure_file does.
  set(old "")
  if(EXISTS "${PROJECT_BINARY_DIR}/README.txt")
    file(READ "${PROJECT_BINARY_DIR}/README.txt" old)
  endif()
  if(NOT old STREQUAL readme)
    file(WRITE "${PROJECT_BINARY_DIR}/README.txt" "${readme}")
  endif()
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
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
  # A user's text: the source tree's README.md is the developers' and names
  # files that the archive lacks.
  set(CPSTAMP_README_SYSTEM "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}")
  set(CPSTAMP_README_COPYRIGHT "copyright")
  set(CPSTAMP_README_FILES [[
  cpstamp     the program
  cpstamp.1   its manual page
  copyright   its licence
  README      this text]])
  # Only a static build runs wherever it is unpacked.
  set(linked "")
  if(CPSTAMP_STATIC)
    set(linked "cpstamp is linked statically: it needs nothing installed and runs on any
${CMAKE_SYSTEM_NAME} of its processor. ")
  endif()
  set(CPSTAMP_README_RUN "${linked}Run it from this folder as ./cpstamp, or by its whole
path from anywhere else; read its manual page with man -l cpstamp.1.
")
  string(APPEND CPSTAMP_README_RUN [[

  ./cpstamp -c 201 ~/maps/roads.dbf
  ./cpstamp -c 201 ~/maps/'*.dbf'
  ./cpstamp -list
  man -l cpstamp.1

The quotes hand the pattern to cpstamp, which expands it itself and so takes
any number of tables, where the shell's argument list would overflow. To
type cpstamp and man cpstamp anywhere, copy the program to /usr/local/bin
and the page to /usr/local/share/man/man1, as root.]])
  configure_file(packaging/README.in "${PROJECT_BINARY_DIR}/README" @ONLY)
  install(FILES "${CPSTAMP_MANPAGE}" "${PROJECT_SOURCE_DIR}/packaging/copyright"
          "${PROJECT_BINARY_DIR}/README" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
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
