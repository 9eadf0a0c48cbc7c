# Runs desktop-file-validate on ENTRY. Hints pass; errors and warnings fail, and so does a
# missing validator, so that a machine without it never reports the entry as checked.
find_program(VALIDATOR desktop-file-validate)
if(NOT VALIDATOR)
  message(FATAL_ERROR "desktop-file-validate is not installed (package desktop-file-utils; "
                      "scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${VALIDATOR} ${ENTRY} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0 OR output MATCHES "error:|warning:")
  message(FATAL_ERROR "desktop-file-validate rejects ${ENTRY}")
endif()
