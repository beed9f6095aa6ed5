# Read by cpack once for each generator of package.cmake: the setup program
# holds only the 32-bit programs, laid out flat in its folder, and is named
# ...-setup.exe. With a certificate in the environment (QUILLMERE_SIGN_PKCS12,
# or QUILLMERE_SIGN_CERT and QUILLMERE_SIGN_KEY: see tools/sign), the programs
# are signed once staged (package_prepare.cmake), and makensis signs the
# uninstaller before it packs it and the setup once it is made.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_QUILLMERE_SETUP_PROJECTS}")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_QUILLMERE_SETUP_NAME}")
endif()

if(NOT "$ENV{QUILLMERE_SIGN_PKCS12}" STREQUAL "" OR NOT "$ENV{QUILLMERE_SIGN_CERT}" STREQUAL "")
  set(CPACK_QUILLMERE_SIGN ${CPACK_QUILLMERE_SOURCE_DIR}/tools/sign)
  set(sign "'\"${CPACK_QUILLMERE_SIGN}\" \"%1\"' = 0")
  set(CPACK_QUILLMERE_NSIS_SIGN "!finalize ${sign}\n!uninstfinalize ${sign}")
endif()
