target_link_libraries(${name} PRIVATE zk_engine zk_kernel_speed)
