# Installs the build in BUILD_DIR into a fresh PREFIX and checks that every file of FILES
# (separated by |, relative to PREFIX) is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "cmake --install did not put ${file} in ${PREFIX}:\n${output}")
  endif()
  message("installed ${file}")
endforeach()
file(REMOVE_RECURSE ${PREFIX})
