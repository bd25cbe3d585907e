# Where GoogleTest comes from: Debian's prebuilt library for the host, or, when
# LCDTEXT_GTEST_SOURCE_DIR names its sources (the i386 build), built here from them.
set(LCDTEXT_GTEST_SOURCE_DIR "" CACHE PATH
    "Build GoogleTest from these sources instead of using the installed library")
if(LCDTEXT_GTEST_SOURCE_DIR)
  include(${CMAKE_CURRENT_LIST_DIR}/GoogleTestSource.cmake)
  lcdtext_gtest_from_source(${LCDTEXT_GTEST_SOURCE_DIR})
else()
  find_package(GTest REQUIRED)
endif()

# A GoogleTest program of the project's: linked with the helpers of tests/support, its cases
# found by CTest. lcdtext_add_gtest(name sources... [PROPERTIES prop value...]): the
# properties are set on every case (a fixture the cases need, a longer timeout). Like every
# test target it lands in the build folder of the CMakeLists.txt that adds it, never among
# what ships (see lcdtext_installed_layout).
function(lcdtext_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  if(arg_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
