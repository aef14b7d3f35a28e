# cmake -DLIBRARY=<path> -DNM=<nm> -P CheckModuleExports.cmake
# Fails unless the module's dynamic symbol table defines exactly its four entry
# points.
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(actual)
foreach(row ${rows})
  string(REGEX MATCH "^[^ ]+" name "${row}")
  if(name)
    list(APPEND actual ${name})
  endif()
endforeach()
list(SORT actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}: ${actual}, expected ${expected}")
endif()
