# Builds for the target, 32-bit x86 Linux, with the host's multilib compilers (Debian's
# g++-multilib). The host runs i386 programs natively, so the build is not treated as a cross
# build: the tests run as they do on x86_64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# A preset or command line that sets CMAKE_C_FLAGS or CMAKE_CXX_FLAGS replaces -m32 (and builds
# for x86_64 without a word): add flags through the per-configuration variables instead, as
# the package presets do.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
