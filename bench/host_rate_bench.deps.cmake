target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/libs/transfer_engine)
target_compile_definitions(${name} PRIVATE
  ZK_SPEED_LIMIT_SCRIPT="${PROJECT_SOURCE_DIR}/tests/server/speed_limit.lua")
add_dependencies(${name} torvane-host torvane transfer_engine)
