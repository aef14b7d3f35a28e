# cmake -DHOST=<torvane-host> -DSCRIPT=<file.lua> -DWORK_DIR=<dir> -P RunHostScript.cmake
# Runs the script through the host with the options of its first line,
# "-- exit N [options...]", in a fresh work folder (the script's storage is its
# subfolder "storage", which a second run of the same script finds again), and
# fails unless the host ends with exit code N.
file(STRINGS ${SCRIPT} header LIMIT_COUNT 1)
if(NOT header MATCHES "^-- exit ([0-9]+)(.*)$")
  message(FATAL_ERROR "${SCRIPT}: the first line must be \"-- exit N [options...]\"")
endif()
set(expected ${CMAKE_MATCH_1})
separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_2}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/storage)
string(REPLACE "@WORK@" "${WORK_DIR}" options "${options}")
execute_process(COMMAND ${HOST} ${options} ${SCRIPT} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT code STREQUAL expected)
  message(FATAL_ERROR "torvane-host ended with ${code}, expected ${expected}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
