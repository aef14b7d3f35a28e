# cmake -DHOST=<torvane-host> -DSCRIPT=<file.lua> -DWORK_DIR=<dir> [-DSTORE_ROWS=<store-rows>]
#       -P RunHostScript.cmake
# Runs the script through the host with the options of its first line,
# "-- exit N [options...]", in a fresh work folder (the script's storage is its
# subfolder "storage"), and fails unless the host ends with exit code N. When
# a script NAME.next.lua stands beside NAME.lua, it runs after it the same way
# in the same work folder, so it finds what the first run left in storage, and
# what a NAME.sql beside them stores into storage/TaskDb.dat in between.
# "@KEY@" in the options is a key file the runner makes first in the work
# folder: the 32 bytes of kTestKey, mode 0600, so a script can hold
# ciphertext made under it.
set(kTestKey "TorvaneUserInfoTestKey0123456789")
function(run_host_script script)
  file(STRINGS ${script} header LIMIT_COUNT 1)
  if(NOT header MATCHES "^-- exit ([0-9]+)(.*)$")
    message(FATAL_ERROR "${script}: the first line must be \"-- exit N [options...]\"")
  endif()
  set(expected ${CMAKE_MATCH_1})
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_2}")
  string(REPLACE "@WORK@" "${WORK_DIR}" options "${options}")
  if(options MATCHES "@KEY@")
    file(WRITE ${WORK_DIR}/test.key "${kTestKey}")
    file(CHMOD ${WORK_DIR}/test.key PERMISSIONS OWNER_READ OWNER_WRITE)
    string(REPLACE "@KEY@" "${WORK_DIR}/test.key" options "${options}")
  endif()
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
  string(REGEX REPLACE "\\.lua$" ".sql" rows ${SCRIPT})
  if(EXISTS ${rows})
    execute_process(COMMAND ${STORE_ROWS} ${WORK_DIR}/storage/TaskDb.dat ${rows}
                    RESULT_VARIABLE code ERROR_VARIABLE err)
    if(NOT code STREQUAL "0")
      message(FATAL_ERROR "store-rows could not store ${rows}: ${err}")
    endif()
  endif()
  run_host_script(${next})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
