# te_exported_names(<var>): the names the engine library exports, read from the
# X(name) lists of its two headers (the 250 functions in table order, then te_ctl_*).
function(te_exported_names var)
  set(names)
  foreach(header transfer_engine.h transfer_engine_control.h)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include/${header} text)
    string(REGEX MATCHALL "\n +X\\([A-Za-z0-9_]+\\)" entries "${text}")
    foreach(entry ${entries})
      string(REGEX REPLACE "^\n +X\\(([A-Za-z0-9_]+)\\)$" "\\1" name "${entry}")
      list(APPEND names ${name})
    endforeach()
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
endfunction()
