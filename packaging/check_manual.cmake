# Formats the manual page MANUAL with man's warnings on, and fails on any warning; then checks
# that every option that PROGRAM --help names is in the manual.
find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is not installed (package man-db; scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                        ${MAN} --warnings -E UTF-8 -l ${MANUAL}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings rejects ${MANUAL}:\n${warnings}")
endif()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
file(READ ${MANUAL} manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${usage}")
list(REMOVE_DUPLICATES options)
foreach(option IN LISTS options)
  string(FIND "${manual}" "${option}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual does not name ${option}, which --help lists")
  endif()
  message("the manual names ${option}")
endforeach()

# Both say what each command exits with: the manual's EXIT STATUS section and the end of
# --help name every command, and the program started after --.
string(FIND "${usage}" "Exit status:" at)
string(SUBSTRING "${usage}" ${at} -1 usageStatus)
string(REGEX MATCH "\\.SH EXIT STATUS.*\\.SH FILES" manualStatus "${manual}")
foreach(text IN ITEMS usageStatus manualStatus)
  foreach(command --save-map --regions --find --find-hex --find-int --snapshot --compare --why
                  --help --version --)
    if(NOT "${${text}}" MATCHES "${command}([^a-z-]|$)")
      message(FATAL_ERROR "the exit statuses in ${text} leave out ${command}")
    endif()
  endforeach()
endforeach()
