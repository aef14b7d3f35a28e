target_link_libraries(${name} PRIVATE zk_kernel)
