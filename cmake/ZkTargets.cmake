# zk_subsystem(<target> [RECURSE] [SHARED] [EXCLUDE <subfolders...>] DEPS <libs...>)
# One static library per subsystem folder: every .cpp of the folder except the
# *_test.cpp files. The tests beside them form one test program, <target>_tests.
# RECURSE takes the folder's subfolders too (a folder split by responsibility);
# EXCLUDE leaves out the subfolders that are libraries of their own.
# SHARED makes it a shared library, one copy for the whole process, and beside
# it <target>_private, the same code as a static library for a library that
# must keep a copy of its own.
function(zk_subsystem target)
  cmake_parse_arguments(ARG "RECURSE;SHARED" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  set(glob GLOB)
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(${glob} tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(skipped ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${skipped}/")
    list(FILTER tests EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${skipped}/")
  endforeach()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(ARG_SHARED)
    add_library(${target}_objects OBJECT ${sources})
    add_library(${target} SHARED $<TARGET_OBJECTS:${target}_objects>)
    add_library(${target}_private STATIC $<TARGET_OBJECTS:${target}_objects>)
    set(libraries ${target}_objects ${target} ${target}_private)
  else()
    add_library(${target} STATIC ${sources})
    set(libraries ${target})
  endif()
  foreach(library ${libraries})
    target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${library} PUBLIC ${ARG_DEPS})
  endforeach()
  if(ZK_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} zk_testing ${ARG_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    # The sanitizer runtime's tracking of dynamically loaded TLS (the engine
    # library has some) reads garbage in some binary layouts, and the leak
    # check at exit then crashes; static TLS is still scanned without it.
    gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${target}
                                    ENVIRONMENT "ASAN_OPTIONS=intercept_tls_get_addr=0")
  endif()
endfunction()
