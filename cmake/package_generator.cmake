# Read by cpack once for each generator of package.cmake: the setup program
# holds only the 32-bit programs, laid out flat in its folder, and is named
# ...-setup.exe.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_QUILLMERE_SETUP_PROJECTS}")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_QUILLMERE_SETUP_NAME}")
endif()
