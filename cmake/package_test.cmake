# Builds the packages into WORK and looks at them as a user gets them: the zip
# unpacked, its programs (X86 and X64, lists separated by |) byte for byte the
# built ones, its texts for users there with CR LF line ends and no text for
# developers; and the setup program beside it (setup_tests runs it).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND cpack --config ${CPACK_CONFIG} -B ${WORK} RESULT_VARIABLE failed
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
foreach(package ${ZIP_NAME}.zip ${SETUP_NAME}.exe)
  if(NOT EXISTS ${WORK}/${package})
    message(FATAL_ERROR "no ${WORK}/${package}:\n${output}")
  endif()
endforeach()
set(zip ${WORK}/${ZIP_NAME}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
set(top ${WORK}/unpacked/${ZIP_NAME})

foreach(arch x86 x64)
  string(TOUPPER ${arch} var)
  string(REPLACE "|" ";" programs "${${var}}")
  foreach(built ${programs})
    get_filename_component(name ${built} NAME)
    file(SHA256 ${built} want)
    if(NOT EXISTS ${top}/${arch}/${name})
      message(FATAL_ERROR "${arch}/${name} is not in the package")
    endif()
    file(SHA256 ${top}/${arch}/${name} got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${arch}/${name} in the package is not the built ${built}")
    endif()
  endforeach()
endforeach()

foreach(file README.txt LICENSE.txt docs/user-guide.md examples/console-program/Quillmere.inf
             examples/standard-dll/Module1.bas)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "${file} is not in the package")
  endif()
endforeach()
file(GLOB_RECURSE texts ${top}/*.txt ${top}/*.md ${top}/*.inf ${top}/*.def ${top}/*.bas)
foreach(text ${texts})
  # (In hexadecimal: file(READ) as text drops the CRs. The texts are ASCII,
  # so a byte 0a or 0d0a found is one at a byte boundary.)
  file(READ ${text} content HEX)
  string(REPLACE "0d0a" "" content "${content}")
  if(content MATCHES "0a")
    message(FATAL_ERROR "${text} has a line end without CR")
  endif()
endforeach()
if(EXISTS ${top}/README.md)
  message(FATAL_ERROR "the developers' README.md is in the package")
endif()
# SHA256SUMS.txt: the checksums of both downloads, as sha256sum -c reads them.
include(${CMAKE_CURRENT_LIST_DIR}/package_sums_check.cmake)
check_sums()

message(STATUS "${ZIP_NAME}.zip holds the built programs and the texts for users, "
               "with ${SETUP_NAME}.exe beside it")
