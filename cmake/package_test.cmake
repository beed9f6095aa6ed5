# Builds the package into WORK, unpacks it as a user would and compares it
# with the build: the programs (X86 and X64, lists separated by |) byte for
# byte, and the guide and every recipe present.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND cpack --config ${CPACK_CONFIG} -B ${WORK} RESULT_VARIABLE failed
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
set(zip ${WORK}/${FILE_NAME}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
set(top ${WORK}/unpacked/${FILE_NAME})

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

foreach(file docs/user-guide.md README.md examples/console-program/Quillmere.inf
             examples/standard-dll/Project1.def)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "${file} is not in the package")
  endif()
endforeach()
message(STATUS "${FILE_NAME}.zip holds the built programs, the guide and the recipes")
