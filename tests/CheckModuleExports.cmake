# cmake -DLIBRARY=<path> -DNM=<nm> -DZK_CMAKE_DIR=<dir> -P CheckModuleExports.cmake
# Fails unless the module's dynamic symbol table defines exactly its six entry
# points.
include(${ZK_CMAKE_DIR}/DynamicExports.cmake)
zk_check_dynamic_exports(${LIBRARY} ${NM}
                         DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer
                         ZK_TVLH_GetTorvane ZK_TVLH_RegisterToEnv)
