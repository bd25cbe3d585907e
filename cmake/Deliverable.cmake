# Where a deliverable lands in the build tree: the folder it is installed to (bin, sbin, the
# emulator's library folder), below the build folder, so that lcdtext-sim finds lcdtext and
# its library by the same relative paths in the build tree as in an installation. Only what
# ships is placed there: every other target (test programs, test libraries) stays in the
# build folder of the CMakeLists.txt that defines it, as CMake puts it by default.
function(lcdtext_installed_layout target destination)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${destination}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${destination})
endfunction()

# What ships runs on a machine that has the C library and nothing else: no C++ runtime at
# run time. libstdc++ and libgcc are linked statically; --as-needed drops the libm that the
# C++ driver adds. The static runtime comes from the compiler of the Debian that builds, and
# may call the C library under names that only a later one has: such a call is bound to the
# name that Debian 12's C library has too (static_runtime_strtoul.c), so that the packages
# install on Debian 12 whichever Debian built them.
# An object, not an archive, as the runtime comes last on the link line, after every archive.
add_library(static_runtime_strtoul OBJECT ${CMAKE_CURRENT_LIST_DIR}/static_runtime_strtoul.c)
# C17: under C23 (a later compiler's default) strtoul would be glibc's C23 one again.
set_target_properties(static_runtime_strtoul PROPERTIES
  C_VISIBILITY_PRESET hidden C_STANDARD 17 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
function(lcdtext_static_runtime target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed
                      -Wl,--wrap=__isoc23_strtoul)
  target_link_libraries(${target} PRIVATE static_runtime_strtoul)
endfunction()

# The two programs use no exceptions, no RTTI and nothing of libstdc++ that is not
# header-only, so for them the static runtime is a safety net that adds nothing.
# They are written to the C library's standard and POSIX interfaces, which it declares by
# default (_DEFAULT_SOURCE), not to its GNU extensions, which g++ asks for on every file it
# compiles (_GNU_SOURCE, for libstdc++): since glibc 2.38 that also gives strtol and the scanf
# family the C23 reading of "0b" numbers under new symbols, and a program built on Debian 13
# would then refuse to install on Debian 12. Without it they call the functions every C
# library since Debian 12's has, whichever Debian built them.
function(lcdtext_deliverable_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -U_GNU_SOURCE)
  target_compile_definitions(${target} PRIVATE _DEFAULT_SOURCE)
endfunction()

# A program that ships: its code compiled as above, linked with the static runtime.
function(lcdtext_deliverable target)
  lcdtext_deliverable_code(${target})
  lcdtext_static_runtime(${target})
endfunction()
