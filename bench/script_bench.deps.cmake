target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(${name} PRIVATE zk_script zk_category zk_family)
add_dependencies(${name} transfer_engine)
