# The fuzz preset's compilers: the clang that fuzz/find-clang finds on this machine (it says
# which versions serve), so that the preset names none. CMake's trial builds are handed the
# compilers already.
if(NOT CMAKE_CXX_COMPILER)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../fuzz/find-clang
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE why RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${why}")
  endif()
  set(CMAKE_C_COMPILER clang-${version})
  set(CMAKE_CXX_COMPILER clang++-${version})
endif()
