# The compiler's warnings, for the whole build in one place.
#
# Every target, tests included, is held to -Wall -Wextra -Wpedantic (and to -Werror under
# LCDTEXT_WERROR, as CI sets it). The stricter set below is for the code that ships and the
# emulators and test machinery the suites trust as witnesses: a narrowing or a shadowed name
# there is a fault somebody will chase through a trace. It is a function and not a preset's
# CMAKE_CXX_FLAGS because such flags would reach every target, GoogleTest's own sources in
# the i386 build among them, and would replace the -m32 that the i386 toolchain puts there.
option(LCDTEXT_WERROR "Treat warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
if(LCDTEXT_WERROR)
  add_compile_options(-Werror)
endif()

# GCC's -Wconversion leaves out the changes of sign in C++, clang's takes them in: both
# compilers are asked for them, so that either finds what the other would.
function(lcdtext_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
endfunction()
