target_link_libraries(${name} PRIVATE zk_task)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
