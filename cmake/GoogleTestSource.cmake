# GoogleTest for builds that Debian's prebuilt libgtest cannot serve (it exists for the host
# architecture only): built from the sources of Debian's googletest package, inside this
# build, with this build's compiler and flags. Its CMake code defines the same GTest::
# targets as find_package(GTest).
function(lcdtext_gtest_from_source sourceDir)
  if(NOT EXISTS ${sourceDir}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${sourceDir} (Debian: apt-get install googletest)")
  endif()
  # Its own code is not held to this project's warning flags: a subdirectory takes the
  # options its parent has when it is added, so they are left out for that moment only.
  get_directory_property(projectOptions COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${sourceDir} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${projectOptions}")
  # Its own rules put its libraries in the build's lib/, which holds only what ships.
  set_target_properties(gtest gtest_main PROPERTIES
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/googletest/lib)
endfunction()
