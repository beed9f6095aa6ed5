# The packages built with a certificate, as `make package` builds them when
# one is given: a test certificate made here with openssl (PKCS#12 with a
# password), then every program in the zip and the setup program must verify
# with osslsigncode against it, and SHA256SUMS.txt must be taken of the signed
# files. setup_tests runs this setup; signed_uninstaller checks the
# uninstaller it wrote.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(
  COMMAND openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Quillmere test signing"
          -addext extendedKeyUsage=codeSigning -keyout ${WORK}/key.pem -out ${WORK}/cert.pem
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE output)
if(NOT failed)
  execute_process(
    COMMAND openssl pkcs12 -export -inkey ${WORK}/key.pem -in ${WORK}/cert.pem
            -out ${WORK}/test.p12 -passout pass:test-password
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE output)
endif()
if(failed)
  message(FATAL_ERROR "cannot make the test certificate:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QUILLMERE_SIGN_PKCS12=${WORK}/test.p12
          QUILLMERE_SIGN_PASSWORD=test-password cpack --config ${CPACK_CONFIG} -B ${WORK}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cpack with a certificate failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${ZIP_NAME}.zip
                WORKING_DIRECTORY ${WORK}/unpacked)
file(GLOB_RECURSE programs ${WORK}/unpacked/*.exe)
list(LENGTH programs count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the zip holds ${count} programs, not 4: ${programs}")
endif()
foreach(file ${programs} ${WORK}/${SETUP_NAME}.exe)
  execute_process(COMMAND osslsigncode verify -CAfile ${WORK}/cert.pem -in ${file}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${file} does not verify:\n${output}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/package_sums_check.cmake)
check_sums()
message(STATUS "every program of ${ZIP_NAME}.zip and ${SETUP_NAME}.exe is signed")
