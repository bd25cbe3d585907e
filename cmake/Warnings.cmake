# The compiler's warnings, for the whole build in one place.
#
# Every target, tests included, is held to -Wall -Wextra -Wpedantic and to the stricter set
# besides (and to -Werror under LCDTEXT_WERROR, as CI sets it): a narrowing or a shadowed
# name is a fault somebody will chase through a trace, in a test's witness as much as in
# what ships. They are directory options and not a preset's CMAKE_CXX_FLAGS because such
# flags would replace the -m32 that the i386 toolchain puts there. A target that cannot be
# held to them says why beside the options that leave them out; so far only GoogleTest's
# own sources, built in the i386 build (GoogleTestSource.cmake), are not, as they are not
# this project's code. tests/deps checks every source of the project's against this.
#
# GCC's -Wconversion leaves out the changes of sign in C++, clang's takes them in: both
# compilers are asked for them, so that either finds what the other would.
option(LCDTEXT_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(LCDTEXT_WERROR)
  add_compile_options(-Werror)
endif()
