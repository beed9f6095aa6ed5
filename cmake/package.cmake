# The download for Windows users (make package): one zip named after the
# product and the version of project(), holding the programs of both Windows
# builds (x86/ from win32, x64/ from win64), the user guide and the recipes.
# Each Windows build installs its own programs; the win32 build's CPack
# configuration packs both builds' installs.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(arch x86)
else()
  set(arch x64)
endif()
install(TARGETS Quillmere QuillmereTool RUNTIME DESTINATION ${arch})

if(arch STREQUAL x86)
  # The guide links to the README and the recipes beside its folder, as in the source tree.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION docs)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)

  set(QUILLMERE_X64_BUILD ${PROJECT_SOURCE_DIR}/build/win64
      CACHE PATH "The 64-bit Windows build whose programs the package holds")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(package_name ${PROJECT_NAME}-${PROJECT_VERSION}-windows)
  set(CPACK_PACKAGE_FILE_NAME ${package_name})
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${QUILLMERE_X64_BUILD};${PROJECT_NAME};ALL;/")
  include(CPack)

  # The package as a user unpacks it: the programs inside are those just
  # built, and the guide and the recipes are there.
  add_test(NAME package
    COMMAND ${CMAKE_COMMAND}
            -DCPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DWORK=${CMAKE_BINARY_DIR}/package-test
            -DFILE_NAME=${package_name}
            -DX86=$<TARGET_FILE:Quillmere>|$<TARGET_FILE:QuillmereTool>
            -DX64=${QUILLMERE_X64_BUILD}/startup/Quillmere.exe|${QUILLMERE_X64_BUILD}/tool/QuillmereTool.exe
            -P ${PROJECT_SOURCE_DIR}/cmake/package_test.cmake)
  set_tests_properties(package PROPERTIES TIMEOUT 300)
endif()
