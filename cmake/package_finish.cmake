# Run by CPack after each package it made. The zip is packed again by
# tools/deterministic-zip from the same staged files, since CPack's zip keeps
# each file's access and change times, which no build can fix. Then
# SHA256SUMS.txt beside the downloads, as `sha256sum -c SHA256SUMS.txt` reads
# it, over those of this version that are made (after the last package, all
# of them, signed ones as signed). At this point the package just made still
# lies in CPack's scratch folder; those made before it are in their place.
foreach(made ${CPACK_PACKAGE_FILES})
  if(made MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_QUILLMERE_SOURCE_DIR}/tools/deterministic-zip
                            ${CPACK_TEMPORARY_DIRECTORY} ${made}
                            ${CPACK_QUILLMERE_SOURCE_DATE_EPOCH}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot pack ${made} again")
    endif()
  endif()
endforeach()

set(sums "")
foreach(name ${CPACK_QUILLMERE_DOWNLOADS})
  set(path ${CPACK_PACKAGE_DIRECTORY}/${name})
  foreach(made ${CPACK_PACKAGE_FILES})
    get_filename_component(made_name ${made} NAME)
    if(made_name STREQUAL name)
      set(path ${made})
    endif()
  endforeach()
  if(EXISTS ${path})
    file(SHA256 ${path} hash)
    string(APPEND sums "${hash}  ${name}\n")
  endif()
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.txt "${sums}")
