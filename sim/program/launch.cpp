#include "launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "capability.h"
#include "environment.h"
#include "write_all.h"

namespace sim {
namespace {

constexpr char kProgramOverride[] = "LCDTEXT_SIM_PROGRAM";

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string OwnDirectory(std::string* error) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) {
    *error = std::string("/proc/self/exe: ") + std::strerror(errno);
    return "";
  }
  std::string self(path, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/'));
}

[[noreturn]] void ChildFails(const std::string& what) {
  std::string text = "lcdtext-sim: " + what + "\n";
  protocol::WriteAll(STDERR_FILENO, text.data(), text.size());
  _exit(127);
}

// Adds settings after any the user gave, so that these win.
void AppendSetting(const char* variable, const std::string& settings) {
  const char* given = std::getenv(variable);
  setenv(variable,
         given && *given ? (std::string(given) + ":" + settings).c_str() : settings.c_str(), 1);
}

// What the child is started with: the read or write ends of the pipes it keeps, and the ring.
struct ChildEnds {
  int wakeups = -1;  // write end of the wake-up pipe
  int ring = -1;     // the ring's shared memory segment (not a descriptor)
  int errors = -1;   // write end of the standard error pipe, if any
  int input = -1;    // read end of the standard input pipe, if any
};

// A plain dup is not close-on-exec: it is the one to pass down.
int PassDown(int fd) {
  int passed = dup(fd);
  if (passed < 0) ChildFails(std::string("dup: ") + std::strerror(errno));
  return passed;
}

// The program starts with the signals as lcdtext-sim was given them: the dispositions here,
// the mask at the exec, so that a request to end that the mask held back meanwhile then takes
// the action the program would give it. The exec resets handlers, but not what lcdtext-sim
// ignores for itself (SIGXFSZ, for its own files).
void SetDispositions(const SignalState& given) {
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    signal(s, sigismember(&given.ignored, s) == 1 ? SIG_IGN : SIG_DFL);
  }
}

[[noreturn]] void RunChild(const std::string& program, const std::string& library,
                           const Options& options, const ChildEnds& ends, const SignalState& given,
                           pid_t launcher) {
  // Nothing is left to show what the program does once lcdtext-sim is gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (getppid() != launcher) _exit(127);
  SetDispositions(given);
  if (ends.errors >= 0 && dup2(ends.errors, STDERR_FILENO) < 0)
    ChildFails(std::string("dup2: ") + std::strerror(errno));
  if (ends.input >= 0 && dup2(ends.input, STDIN_FILENO) < 0)
    ChildFails(std::string("dup2: ") + std::strerror(errno));
  AppendSetting("LD_PRELOAD", library);
  // A sanitized lcdtext (the asan preset) leaves SIGSEGV to the library's port trap and
  // accepts the library ahead of the sanitizers' runtime; any other ignores these.
  AppendSetting("ASAN_OPTIONS", "handle_segv=0:verify_asan_link_order=0");
  AppendSetting("UBSAN_OPTIONS", "handle_segv=0");
  setenv(protocol::kEnvFd, std::to_string(PassDown(ends.wakeups)).c_str(), 1);
  setenv(protocol::kEnvRing, std::to_string(ends.ring).c_str(), 1);
  std::optional<unsigned> pace = PanelPace(options);
  std::string clock = !pace ? "virtual" : *pace == 1 ? "real" : std::to_string(*pace);
  setenv(protocol::kEnvClock, clock.c_str(), 1);
  setenv(protocol::kEnvControl, std::to_string(options.control).c_str(), 1);
  setenv(protocol::kEnvDenyIoperm, options.denyIoperm ? "1" : "0", 1);
  setenv(protocol::kEnvRom, options.rom == panel::Rom::kA02 ? "a02" : "a00", 1);
  // The program must never gain the right to use real I/O ports, even if the library failed to
  // load.
  if (!DropCapability(CAP_SYS_RAWIO))
    ChildFails("cannot drop CAP_SYS_RAWIO; not starting " + program);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  sigprocmask(SIG_SETMASK, &given.blocked, nullptr);
  execv(program.c_str(), argv);
  ChildFails(program + ": " + std::strerror(errno));
}

}  // namespace

std::string ProgramPath(std::string* error) {
  if (const char* chosen = std::getenv(kProgramOverride); chosen != nullptr && *chosen) {
    return chosen;
  }
  std::string dir = OwnDirectory(error);
  if (dir.empty()) return "";
  // First the copy in the emulator's library folder, which comes with lcdtext-sim wherever it
  // is installed (the simulator's package has no /usr/sbin/lcdtext); then one in sbin, as an
  // older installation or a copied tree has it, or beside lcdtext-sim.
  const std::string libraryFolder = dir + "/../" LCDTEXT_SIM_PKGLIBDIR;
  for (const std::string& candidate :
       {libraryFolder + "/lcdtext", dir + "/../sbin/lcdtext", dir + "/lcdtext"}) {
    if (Executable(candidate)) return candidate;
  }
  *error = "no lcdtext in " + libraryFolder + ", " + dir + "/../sbin or " + dir;
  return "";
}

std::string EmulatorLibraryPath(std::string* error) {
  std::string dir = OwnDirectory(error);
  if (dir.empty()) return "";
  std::string path = dir + "/../" LCDTEXT_SIM_PKGLIBDIR "/libpanelemu.so";
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return "";
  }
  // LD_PRELOAD separates its entries by spaces and colons.
  if (std::strpbrk(resolved, " :") != nullptr) {
    *error = std::string(resolved) + ": LD_PRELOAD cannot name a path with a space or a colon";
    return "";
  }
  return resolved;
}

Launched Launch(const std::string& program, const std::string& library, const Options& options,
                const ring::SharedRing& ring, const SignalState& given, bool pipeInput,
                std::string* error) {
  int wakeFds[2] = {-1, -1};
  int errorFds[2] = {-1, -1};
  int inputFds[2] = {-1, -1};
  auto closeAll = [&](bool parentEnds) {
    for (int fd : {wakeFds[1], errorFds[1], inputFds[0]})
      if (fd >= 0) close(fd);
    if (!parentEnds) return;
    for (int fd : {wakeFds[0], errorFds[0], inputFds[1]})
      if (fd >= 0) close(fd);
  };
  if (pipe2(wakeFds, O_CLOEXEC) != 0 || pipe2(errorFds, O_CLOEXEC) != 0 ||
      (pipeInput && pipe2(inputFds, O_CLOEXEC) != 0)) {
    *error = std::string("pipe: ") + std::strerror(errno);
    closeAll(true);
    return {};
  }
  pid_t launcher = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    closeAll(true);
    return {};
  }
  if (pid == 0)
    RunChild(program, library, options, {wakeFds[1], ring.id, errorFds[1], inputFds[0]}, given,
             launcher);
  closeAll(false);  // the child holds the only write end: end of file means it is gone
  return Launched{pid, wakeFds[0], errorFds[0], inputFds[1]};
}

}  // namespace sim
