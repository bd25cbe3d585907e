// Preloaded into a program, lowers its limit of open files to FDLIMIT_NOFILE before main
// runs: a limit set before exec would stop the dynamic loader, which opens files itself.
#include <sys/resource.h>

#include <cstdlib>

__attribute__((constructor)) static void LowerOpenFileLimit() {
  const char* value = std::getenv("FDLIMIT_NOFILE");
  if (value == nullptr) return;
  rlim_t limit = std::strtoul(value, nullptr, 10);
  rlimit limits{limit, limit};
  setrlimit(RLIMIT_NOFILE, &limits);
}
