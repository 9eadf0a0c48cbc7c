# Runs appstreamcli validate on METAINFO without the network (it would fetch the URLs): errors
# and warnings fail, and so does a missing validator.
find_program(APPSTREAMCLI appstreamcli)
if(NOT APPSTREAMCLI)
  message(FATAL_ERROR "appstreamcli is not installed (package appstream; "
                      "scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --strict --pedantic ${METAINFO}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate rejects ${METAINFO}")
endif()
