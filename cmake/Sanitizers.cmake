# LCDTEXT_SANITIZERS, e.g. "address,undefined": every target of the build, programs,
# emulators and tests alike, is compiled and linked with these sanitizers, and any report
# ends the program (no recovery), so that a test sees it as a failure.
set(LCDTEXT_SANITIZERS "" CACHE STRING "Sanitizers for the whole build, e.g. address,undefined")
if(LCDTEXT_SANITIZERS)
  add_compile_options(-fsanitize=${LCDTEXT_SANITIZERS} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${LCDTEXT_SANITIZERS})
  # GCC's flow analysis sees the sanitizers' instrumentation and warns of uninitialised use
  # where there is none (in libstdc++'s own std::function, for one); the plain build keeps
  # the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# For a target that cannot carry the sanitizers' runtimes, such as a statically linked program.
function(lcdtext_without_sanitizers target)
  if(LCDTEXT_SANITIZERS)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# For a shared library: every symbol it uses must be defined by what it is linked with, so
# that a missing one fails the link rather than the library's load in a user's program.
# Clang links its sanitizers' runtimes into executables only, and a library built with them
# takes their symbols from the program that loads it: under them the check cannot hold.
function(lcdtext_no_undefined_symbols target)
  if(NOT (LCDTEXT_SANITIZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()
