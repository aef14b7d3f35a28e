# The engine's torrent reader, compiled in: the shared library exports only the C API.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/libs/transfer_engine/src/SeedFile.cpp
                               ${PROJECT_SOURCE_DIR}/libs/transfer_engine/src/Bencode.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
                                           ${PROJECT_SOURCE_DIR}/libs/transfer_engine/include)
target_link_libraries(${name} PRIVATE zk_platform OpenSSL::Crypto)
