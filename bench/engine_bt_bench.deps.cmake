target_link_libraries(${name} PRIVATE transfer_engine te_bt_fixtures)
