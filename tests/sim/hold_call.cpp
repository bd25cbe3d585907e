// Preloaded into lcdtext-sim, this holds it on its return from one call, so that a test can
// send it a signal at that very moment: HOLD_CALL names the call, "fork" (the parent's side:
// the program has just been started) or "memfd_create" (the first file of --svg, --vcd or
// --animation has just been opened), and HOLD_FOLDER a folder with two FIFOs. Held, it writes
// its pid and a line feed to HOLD_FOLDER/held, then waits for one byte on HOLD_FOLDER/release.
// It holds once. The program that lcdtext-sim starts loads it too (LD_PRELOAD is passed on),
// but a forked child's side of fork never holds, and lcdtext makes no memory file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HoldsAt(const char* call) {
  const char* chosen = std::getenv("HOLD_CALL");
  return chosen != nullptr && std::strcmp(chosen, call) == 0;
}

void WriteLine(const char* path, pid_t pid) {
  int held = open(path, O_WRONLY | O_CLOEXEC);
  if (held < 0) return;
  char line[32];
  int length = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(pid));
  ssize_t ignored = write(held, line, static_cast<std::size_t>(length));
  (void)ignored;
  close(held);
}

// A handler that a signal runs (one installed by then) ends the wait with EINTR: the wait goes
// on, for the byte alone ends it.
void WaitForByte(const char* path) {
  int release = open(path, O_RDONLY | O_CLOEXEC);
  if (release < 0) return;
  char byte = 0;
  while (read(release, &byte, 1) < 0 && errno == EINTR) {
  }
  close(release);
}

void Hold() {
  int error = errno;
  const char* folder = std::getenv("HOLD_FOLDER");
  unsetenv("HOLD_CALL");
  if (folder != nullptr) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/held", folder);
    WriteLine(path, getpid());
    std::snprintf(path, sizeof path, "%s/release", folder);
    WaitForByte(path);
  }
  errno = error;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" pid_t fork() {
  static auto next = Next<pid_t (*)()>("fork");
  pid_t pid = next();
  if (pid > 0 && HoldsAt("fork")) Hold();
  return pid;
}

extern "C" int memfd_create(const char* name, unsigned flags) {
  static auto next = Next<int (*)(const char*, unsigned)>("memfd_create");
  int fd = next(name, flags);
  if (HoldsAt("memfd_create")) Hold();
  return fd;
}
