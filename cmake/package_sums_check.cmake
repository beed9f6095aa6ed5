# check_sums(): fails unless WORK/SHA256SUMS.txt holds exactly one right line,
# as sha256sum -c reads it, for each of the two downloads. Included by the
# package tests.
function(check_sums)
  file(STRINGS ${WORK}/SHA256SUMS.txt sums)
  list(LENGTH sums count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "SHA256SUMS.txt holds ${count} lines, not 2: ${sums}")
  endif()
  foreach(package ${ZIP_NAME}.zip ${SETUP_NAME}.exe)
    file(SHA256 ${WORK}/${package} hash)
    list(FIND sums "${hash}  ${package}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "SHA256SUMS.txt has no right line for ${package}: ${sums}")
    endif()
  endforeach()
endfunction()
