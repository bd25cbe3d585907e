/* The one C library call of the static C++ runtime that a later Debian's compiler makes under
 * a name Debian 12's C library lacks: GCC 14's libstdc++.a, built against glibc 2.41, reads
 * its GLIBCXX_TUNABLES with __isoc23_strtoul (2.38). Linked with
 * --wrap=__isoc23_strtoul (lcdtext_static_runtime), that reference lands here, on the
 * strtoul every C library has, so lcdtext-sim and its library still run on Debian 12. C, not
 * C++, and C17: a C compiler defines no _GNU_SOURCE, and without C23 strtoul here is the plain
 * one (under C23 it would be __isoc23_strtoul, and so this function itself once wrapped). A
 * runtime that makes no such call leaves it unused. */
#include <stdlib.h>

unsigned long __wrap___isoc23_strtoul(const char* text, char** end, int base);

unsigned long __wrap___isoc23_strtoul(const char* text, char** end, int base) {
  return strtoul(text, end, base);
}
