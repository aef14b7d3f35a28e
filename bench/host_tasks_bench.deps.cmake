target_compile_definitions(${name} PRIVATE
  ZK_HOST_TASKS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/host_tasks.lua")
add_dependencies(${name} torvane-host torvane)
