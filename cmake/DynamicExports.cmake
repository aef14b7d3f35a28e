# zk_check_dynamic_exports(<library> <nm> <expected names...>): fails the script
# unless the library's dynamic symbol table defines exactly the expected names,
# naming the first few unexpected ones and every missing one.
function(zk_check_dynamic_exports library nm)
  set(expected ${ARGN})
  execute_process(COMMAND ${nm} -D --defined-only --format=posix ${library}
                  OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${nm} could not read ${library}")
  endif()
  string(REPLACE "\n" ";" rows "${table}")
  set(actual)
  foreach(row ${rows})
    string(REGEX MATCH "^[^ ]+" name "${row}")
    if(name)
      list(APPEND actual ${name})
    endif()
  endforeach()
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  if(extra OR missing)
    list(LENGTH extra extra_count)
    list(SUBLIST extra 0 5 extra_first)
    message(FATAL_ERROR
            "exports of ${library}: ${extra_count} unexpected (${extra_first} ...), missing: ${missing}")
  endif()
endfunction()
