# cmake -DREADELF=<readelf> -DFILES=<a;b;...> -P CheckLuaLinkage.cmake
# Fails unless each file needs the Lua built as C++ (liblua5.1-c++.so.0) and no
# other Lua library: one copy of Lua whose errors unwind C++ frames.
foreach(file ${FILES})
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${READELF} could not read ${file}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[liblua[^]]*\\]" lua "${dynamic}")
  if(NOT lua STREQUAL "Shared library: [liblua5.1-c++.so.0]")
    message(FATAL_ERROR "${file} needs ${lua}, not liblua5.1-c++.so.0 alone")
  endif()
endforeach()
