# Verifies FILE's signature against the test certificate CERT (osslsigncode).
execute_process(COMMAND osslsigncode verify -CAfile ${CERT} -in ${FILE}
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "${FILE} does not verify:\n${output}")
endif()
