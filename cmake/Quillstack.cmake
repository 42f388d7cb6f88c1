# Shared helpers for the project's targets.

# Warnings and sanitizers for every target of ours.
function(qs_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  if(QS_SANITIZE)
    # GCC's "undefined" leaves out float-cast-overflow, a cast of a double beyond the integer's
    # range; and every finding ends the process, so that it fails its test.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# qs_add_library(name [SOURCES ...] LIBS ...): one static library per subsystem folder. Without
# SOURCES it takes every .cpp file of the folder.
function(qs_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  qs_target_defaults(${name})
endfunction()

# qs_add_test(name SOURCES ... LIBS ... [TIMEOUT s] [RUN_SERIAL]): a GoogleTest executable whose
# tests each run as their own CTest test on the offscreen platform. RUN_SERIAL keeps its tests from
# running beside any other test, for tests that measure the CPU time of their own work.
# Without SOURCES it takes every *_test.cpp file of the folder.
function(qs_add_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qs_testmain ${ARG_LIBS})
  qs_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # One environment entry only: gtest_discover_tests cannot carry a list here. The test main sets
  # the rest (sandbox switch for web views, the build and source folders).
  # A test case named DISABLED_ is only ever started by another test, as a child process of the
  # test binary; it is no CTest test of its own.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "-*.DISABLED_*"
    PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      RUN_SERIAL ${ARG_RUN_SERIAL}
      ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# qs_add_bench(name SOURCES ... LIBS ...): a Google Benchmark executable in build/bench.
function(qs_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  qs_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every listed sub-folder that has a CMakeLists.txt, in the given order.
macro(qs_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
