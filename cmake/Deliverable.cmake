# What ships runs on a machine that has the C library and nothing else: no C++ runtime at
# run time. libstdc++ and libgcc are linked statically; --as-needed drops the libm that the
# C++ driver adds.
function(lcdtext_static_runtime target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
endfunction()

# The two programs use no exceptions, no RTTI and nothing of libstdc++ that is not
# header-only, so for them the static runtime is a safety net that adds nothing.
function(lcdtext_deliverable target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  lcdtext_static_runtime(${target})
endfunction()
