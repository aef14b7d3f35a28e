find_package(CURL REQUIRED)
target_link_libraries(${name} PRIVATE transfer_engine CURL::libcurl)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/libs/transfer_engine)
