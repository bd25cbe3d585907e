# The two programs ship to a machine that has the C library and nothing else: no C++
# runtime at run time. They use no exceptions, no RTTI and nothing of libstdc++ that is not
# header-only; linking libstdc++ and libgcc statically is a safety net that adds nothing
# when nothing is referenced.
function(lcdtext_deliverable target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
endfunction()
