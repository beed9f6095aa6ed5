# Run by CPack once the files of a package are staged, before it packs them:
# signs the programs when a certificate is given (tools/sign), then gives
# every file and folder the time of the sources, so that what the package
# holds depends on nothing but the commit.
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/*.exe)
if(CPACK_QUILLMERE_SIGN)
  foreach(program ${programs})
    execute_process(COMMAND ${CPACK_QUILLMERE_SIGN} ${program} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot sign ${program}")
    endif()
  endforeach()
endif()
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec
                        touch -h -d @${CPACK_QUILLMERE_SOURCE_DATE_EPOCH} {} +
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot set the times of the files in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
