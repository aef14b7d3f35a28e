# cmake -DHOST=<torvane-host> -DSCRIPT=<file.lua> -DWORK_DIR=<dir> -P RunHostScript.cmake
# Runs the script through the host with the options of its first line,
# "-- exit N [options...]", in a fresh work folder (the script's storage is its
# subfolder "storage"), and fails unless the host ends with exit code N. When
# a script NAME.next.lua stands beside NAME.lua, it runs after it the same way
# in the same work folder, so it finds what the first run left in storage.
function(run_host_script script)
  file(STRINGS ${script} header LIMIT_COUNT 1)
  if(NOT header MATCHES "^-- exit ([0-9]+)(.*)$")
    message(FATAL_ERROR "${script}: the first line must be \"-- exit N [options...]\"")
  endif()
  set(expected ${CMAKE_MATCH_1})
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_2}")
  string(REPLACE "@WORK@" "${WORK_DIR}" options "${options}")
  execute_process(COMMAND ${HOST} ${options} ${script} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT code STREQUAL expected)
    message(FATAL_ERROR "torvane-host ran ${script} to ${code}, expected ${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/storage)
run_host_script(${SCRIPT})
string(REGEX REPLACE "\\.lua$" ".next.lua" next ${SCRIPT})
if(EXISTS ${next})
  run_host_script(${next})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
