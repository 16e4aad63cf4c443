# qzr_add_gtest(<target> <source>... LIBS <lib>...): one GoogleTest program,
# registered with ctest as one test. Windows builds run it through Wine, one
# at a time (the runner ends the prefix's processes afterwards), and a 32-bit
# program on a kernel that cannot run 32-bit Wine reports itself skipped.
function(qzr_add_gtest target)
  cmake_parse_arguments(arg "" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QZR_SHARED_DIR="${QZR_SHARED_DIR}" QZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${target} COMMAND ${target})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set_tests_properties(${target} PROPERTIES TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77)
  if(WIN32)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK wine)
  endif()
endfunction()
