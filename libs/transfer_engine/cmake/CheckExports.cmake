# cmake -DLIBRARY=<path> -DNM=<nm> -DZK_CMAKE_DIR=<dir> [-DOMIT_LAST=ON] -P CheckExports.cmake
# Fails unless the library's dynamic symbol table defines exactly the engine's
# functions and te_ctl_* (OMIT_LAST: without the last function of the table).
include(${CMAKE_CURRENT_LIST_DIR}/ExportedNames.cmake)
include(${ZK_CMAKE_DIR}/DynamicExports.cmake)
te_exported_names(expected)
if(OMIT_LAST)
  list(FIND expected te_ctl_reset first_control)
  math(EXPR last "${first_control} - 1")
  list(REMOVE_AT expected ${last})
endif()
zk_check_dynamic_exports(${LIBRARY} ${NM} ${expected})
