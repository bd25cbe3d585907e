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
