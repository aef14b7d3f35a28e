# zk_header_check(): the target zk_header_check, one translation unit per
# header of src/ that includes that header and nothing else, so a header that
# leans on what its includers happened to include first fails the build. Built
# by the lint preset (ZK_HEADER_CHECK), never linked; a unit is rewritten only
# when its header is new, so a rebuild compiles only what changed.
function(zk_header_check)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/*.h)
  set(units)
  foreach(header ${headers})
    set(unit ${CMAKE_BINARY_DIR}/header_check/${header}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  add_library(zk_header_check OBJECT ${units})
  # Everything a header of src/ may include: the layers, the test helpers and
  # the engine's test-control header.
  target_link_libraries(zk_header_check PRIVATE zk_script zk_testing GTest::gmock)
  target_include_directories(zk_header_check
                             PRIVATE ${PROJECT_SOURCE_DIR}/libs/transfer_engine/include)
endfunction()
