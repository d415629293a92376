# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE). The
# archive holds the install component "archive" alone, laid out flat; every
# other package takes the plain install.
if(CPACK_GENERATOR STREQUAL "TGZ")
  string(REPLACE ";ALL;" ";archive;" CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_INSTALL_CMAKE_PROJECTS}")
endif()
