# Registers a GoogleTest program's tests with ctest, the wall-clock checks
# (KELPRA_TIMING_TESTS) under the label "timing".
function(kelpra_discover_tests target)
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       TEST_FILTER "-${KELPRA_TIMING_TESTS}")
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       TEST_FILTER "${KELPRA_TIMING_TESTS}" PROPERTIES LABELS timing)
endfunction()

# One static library per folder: every .cpp that is neither a test (*_test.cpp)
# nor a program entry (*_main.cpp, main.cpp) belongs to it. Its unit tests
# (*_test.cpp beside the code) form one GoogleTest program run by ctest.
function(kelpra_module name)
  cmake_parse_arguments(M "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_main|/main)\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPENDS})
  if(KELPRA_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPENDS} testing GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                                   KELPRA_TEST_PROGRAM ON)
    target_compile_definitions(${name}_tests PRIVATE
      KELPRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      KELPRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    kelpra_discover_tests(${name}_tests)
  endif()
endfunction()
