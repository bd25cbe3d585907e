// Preloaded in front of the emulator's library, this records every ioperm call the program
// makes, "ioperm(0x37A, 3, 1) = 0", one line each in the file IOPERM_LOG names, and passes the
// call on unchanged: it shows which port ranges the driver asks for, in which order, and when
// it stops asking. Without IOPERM_LOG it only passes calls on.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using Ioperm = int (*)(unsigned long, unsigned long, int);

void Record(unsigned long from, unsigned long count, int on, int result) {
  const char* path = getenv("IOPERM_LOG");
  if (path == nullptr) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[80];
  int length =
      snprintf(line, sizeof line, "ioperm(0x%03lX, %lu, %d) = %d\n", from, count, on, result);
  ssize_t ignored = write(fd, line, static_cast<size_t>(length));
  (void)ignored;
  close(fd);
}

}  // namespace

extern "C" int ioperm(unsigned long from, unsigned long count, int on) {
  auto next = reinterpret_cast<Ioperm>(dlsym(RTLD_NEXT, "ioperm"));
  int result = next == nullptr ? -1 : next(from, count, on);
  int error = errno;
  Record(from, count, on, result);
  errno = error;
  return result;
}
