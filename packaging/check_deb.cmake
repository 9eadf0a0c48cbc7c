# Builds the Debian package of the build in BUILD_DIR into OUT with cpack, unpacks it with
# dpkg -x into a scratch root, and checks that every file of FILES (separated by |, relative
# to the root) is there and that its dependencies came from dpkg-shlibdeps (the Qt libraries
# the program links), with the platform plugins that Qt loads at run time; and that the
# AppStream entry as installed finds its desktop entry.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
                WORKING_DIRECTORY ${OUT} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed:\n${output}")
endif()
file(GLOB packages ${OUT}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, not one:\n${output}")
endif()
execute_process(COMMAND dpkg-deb -f ${packages} Package Depends OUTPUT_VARIABLE fields
                RESULT_VARIABLE result)
message("${fields}")
if(NOT result EQUAL 0 OR NOT fields MATCHES "Package: memscape" OR
   NOT fields MATCHES "Depends:.*libqt6widgets6" OR NOT fields MATCHES "libc6" OR
   NOT fields MATCHES "qt6-qpa-plugins")
  message(FATAL_ERROR "the package's fields are not the expected ones:\n${fields}")
endif()
set(root ${OUT}/root)
execute_process(COMMAND dpkg -x ${packages} ${root} RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg -x failed: ${error}")
endif()
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "the package does not hold /usr/${file}")
  endif()
  message("packaged /usr/${file}")
endforeach()
# The AppStream entry as installed: its desktop entry and icon are where it says.
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${root} RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree rejects the package's files:\n${output}")
endif()
file(REMOVE_RECURSE ${OUT})
