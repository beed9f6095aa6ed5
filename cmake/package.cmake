# The downloads for Windows users (make package), named after the product and
# the version of project():
#   Quillmere-<version>-windows.zip  the programs of both Windows builds (x86\
#                                    from win32, x64\ from win64), README.txt,
#                                    LICENSE.txt, the user guide and the recipes
#   Quillmere-<version>-setup.exe    the setup program (CPack's NSIS generator,
#                                    cmake/NSIS.template.in): the 32-bit
#                                    programs, the same texts
# Each Windows build installs its own programs; the win32 build's CPack
# configuration packs the zip from both builds' installs (component zip) and
# the setup from its own (component setup).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(arch x86)
else()
  set(arch x64)
endif()
install(TARGETS Quillmere QuillmereTool RUNTIME DESTINATION ${arch} COMPONENT zip)

if(arch STREQUAL x86)
  install(PROGRAMS $<TARGET_FILE:Quillmere> $<TARGET_FILE:QuillmereTool> DESTINATION .
          COMPONENT setup)

  # The texts for users, with the CR LF line ends of Windows. The guide links
  # to the recipes beside its folder, as in the source tree.
  set(user_files ${CMAKE_BINARY_DIR}/user-files)
  file(REMOVE_RECURSE ${user_files})
  file(GLOB_RECURSE recipes RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/examples/*)
  set(texts docs/README.txt:README.txt LICENSE:LICENSE.txt docs/user-guide.md:docs/user-guide.md)
  foreach(recipe ${recipes})
    list(APPEND texts ${recipe}:${recipe})
  endforeach()
  foreach(text ${texts})
    string(REPLACE ":" ";" pair ${text})
    list(GET pair 0 from)
    list(GET pair 1 to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${from})
    file(READ ${PROJECT_SOURCE_DIR}/${from} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${user_files}/${to} "${content}")
  endforeach()
  foreach(component zip setup)
    install(DIRECTORY ${user_files}/ DESTINATION . COMPONENT ${component})
  endforeach()

  set(QUILLMERE_X64_BUILD ${PROJECT_SOURCE_DIR}/build/win64
      CACHE PATH "The 64-bit Windows build whose programs the zip holds")
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VENDOR ${PROJECT_NAME})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(zip_name ${PROJECT_NAME}-${PROJECT_VERSION}-windows)
  set(setup_name ${PROJECT_NAME}-${PROJECT_VERSION}-setup)
  set(CPACK_PACKAGE_FILE_NAME ${zip_name})
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};zip;/" "${QUILLMERE_X64_BUILD};${PROJECT_NAME};zip;/")
  # What differs for the setup program is set per generator, at packing time
  # (CPack passes on the variables named CPACK_...).
  set(CPACK_QUILLMERE_SETUP_NAME ${setup_name})
  set(CPACK_QUILLMERE_SETUP_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};setup;/")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_generator.cmake)
  # The same bytes from every build of a commit, signed programs when a
  # certificate is given, and the checksums of what was made.
  set(CPACK_QUILLMERE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_QUILLMERE_SOURCE_DATE_EPOCH ${QUILLMERE_SOURCE_DATE_EPOCH})
  set(CPACK_QUILLMERE_DOWNLOADS ${zip_name}.zip ${setup_name}.exe)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_prepare.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_finish.cmake)
  # cmake/NSIS.template.in, the setup's script.
  list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
  set(CPACK_NSIS_COMPRESSOR lzma)
  include(CPack)

  # The packages as a user gets them: the zip unpacked and the setup built
  # (package_test.cmake); then the setup run under Wine (setup_tests), in a
  # prefix of its own, whose Wine server is ended after them.
  set(package_test ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package
    COMMAND ${CMAKE_COMMAND}
            -DCPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DWORK=${package_test}
            -DZIP_NAME=${zip_name}
            -DSETUP_NAME=${setup_name}
            -DX86=$<TARGET_FILE:Quillmere>|$<TARGET_FILE:QuillmereTool>
            -DX64=${QUILLMERE_X64_BUILD}/startup/Quillmere.exe|${QUILLMERE_X64_BUILD}/tool/QuillmereTool.exe
            -P ${PROJECT_SOURCE_DIR}/cmake/package_test.cmake)
  # The two runs of cpack install from the one build folder: one at a time.
  set_tests_properties(package PROPERTIES TIMEOUT 300 FIXTURES_SETUP setup_program
                       RESOURCE_LOCK cpack)
  # The same with a test certificate: every program signed (setup_tests runs
  # the signed setup and keeps a copy of the uninstaller it wrote).
  set(signed_test ${CMAKE_BINARY_DIR}/package-signed-test)
  add_test(NAME package_signed
    COMMAND ${CMAKE_COMMAND}
            -DCPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DWORK=${signed_test} -DZIP_NAME=${zip_name} -DSETUP_NAME=${setup_name}
            -P ${PROJECT_SOURCE_DIR}/cmake/package_signed_test.cmake)
  set_tests_properties(package_signed PROPERTIES TIMEOUT 300 FIXTURES_SETUP setup_program
                       RESOURCE_LOCK cpack)
  add_test(NAME signed_uninstaller
    COMMAND ${CMAKE_COMMAND} -DCERT=${signed_test}/cert.pem
            -DFILE=${signed_test}/Uninstall.exe -P ${PROJECT_SOURCE_DIR}/cmake/verify_signature.cmake)
  # The uninstaller is the one setup_tests kept of its run of the signed setup.
  set_tests_properties(signed_uninstaller PROPERTIES FIXTURES_REQUIRED signed_uninstaller_copy)

  quillmere_test(setup_tests SOURCES e2e/setup_test.cpp LIBS qm_e2e_support shell32)
  add_dependencies(setup_tests QuillmereTool)
  set(setup_prefix ${CMAKE_BINARY_DIR}/setup-wineprefix)
  target_compile_definitions(setup_tests PRIVATE
    QM_SETUP_EXE="${package_test}/${setup_name}.exe"
    QM_SIGNED_SETUP_EXE="${signed_test}/${setup_name}.exe"
    QM_SIGNED_UNINSTALLER_COPY="${signed_test}/Uninstall.exe"
    QM_TOOL_EXE="$<TARGET_FILE:QuillmereTool>"
    QM_TOOL64_EXE="${QUILLMERE_X64_BUILD}/tool/QuillmereTool.exe"
    QM_PROGRAM64_EXE="${QUILLMERE_X64_BUILD}/startup/Quillmere.exe"
    QM_PROJECT_VERSION="${PROJECT_VERSION}")
  set_tests_properties(setup_tests PROPERTIES
    ENVIRONMENT "QUILLMERE_WINEPREFIX=${setup_prefix}"
    FIXTURES_REQUIRED "setup_program;setup_prefix" FIXTURES_SETUP signed_uninstaller_copy
    TIMEOUT 1500)
  add_test(NAME setup_prefix_stop COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-stop)
  set_tests_properties(setup_prefix_stop PROPERTIES
    ENVIRONMENT "QUILLMERE_WINEPREFIX=${setup_prefix}" FIXTURES_CLEANUP setup_prefix)
endif()
