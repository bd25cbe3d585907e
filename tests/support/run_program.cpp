/*
 * Runs a program with its three standard streams redirected, and offers helpers to find programs
 * and to read or reshape text. Run builds the environment, forks, and lets the child set itself up
 * and exec while the parent feeds input and collects both outputs in one poll loop. The loop ends
 * when both outputs reach end of file or the deadline passes; then the child is reaped and its
 * status is given as a shell would.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {
namespace {

// What the suite may have been started with that would change what a test runs, whatever
// the test: lcdtext-sim's program in lcdtext's place, which a developer sets to try another
// program on the emulated panel (lcdtext-sim(1)). A test that means another program names it.
constexpr const char* kNeverPassedOn[] = {"LCDTEXT_SIM_PROGRAM"};

// Inherited entries that are overridden, unset or never passed on are left out first, so a name
// from options.env does not appear twice beside its old value. A name in both env and unsetEnv is
// still set, since env is added last.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (const auto& [key, value] : options.env) {
      if (key == name) return true;
    }
    for (const auto& key : options.unsetEnv) {
      if (key == name) return true;
    }
    for (const char* key : kNeverPassedOn) {
      if (name == key) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  for (const auto& [key, value] : options.env)
    env.push_back(key + "=" + value);
  return env;
}

// The pointers refer into the strings, which must stay alive and unchanged until execve; the
// closing null ends the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Exits 126 if the stdin file cannot be opened and 127 if execve fails. execve does not search
// PATH, so argv[0] must be a path.
[[noreturn]] void ExecChild(const RunOptions& options, int in, int out, int err,
                            std::vector<std::string> argv, std::vector<std::string> env) {
  if (!options.stdinPath.empty()) {
    in = open(options.stdinPath.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
  }
  // The copies made by dup2 do not carry O_CLOEXEC, so these three survive the exec.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  for (int fd = 3; fd < 1024; ++fd)
    close(fd);
  // Ignored signals stay ignored across exec, and Run makes the parent ignore SIGPIPE. Blocked
  // signals are inherited too, hence the unblocking below.
  signal(SIGPIPE, SIG_DFL);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (int s : options.defaultSignals) {
    signal(s, SIG_DFL);
    sigaddset(&unblocked, s);
  }
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  // Runs last before exec, with the streams already redirected, so a hook that exits by itself
  // supplies the status Run reports.
  if (options.inChild) options.inChild();
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// A child killed by SIGKILL (9) gives 137, as in a shell.
int ShellStatus(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

}  // namespace

RunResult Run(const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::abort();
  }
  auto env = ChildEnvironment(options);
  pid_t pid = fork();
  if (pid == 0) ExecChild(options, in[0], out[1], err[1], options.argv, env);
  // The parent's copies of the child's ends must go, or the outputs would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // the child may end without reading all its input

  RunResult result;
  size_t written = 0;
  int inFd = in[1];
  // A stdin file takes precedence over input. With neither, the child reads end of file at once.
  if (!options.stdinPath.empty() || options.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a large input could stall here while the child waits for its own output
    // to be read.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int openOutputs = 2;
  while (openOutputs > 0) {
    // poll skips negative descriptors, so closed streams are set to -1 and keep their places.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // After an interrupted poll revents are still zero, so the round does nothing and the time
    // left is worked out again.
    if (poll(fds, 3, left) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hangup without data also sets revents; the read then returns 0 and closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --openOutputs;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(inFd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write, such as EPIPE from a child that closed its stdin, ends the feeding but not
      // the collecting.
      if (n < 0 || written == options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (out[0] >= 0) close(out[0]);
  if (err[0] >= 0) close(err[0]);
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  result.status = ShellStatus(waitStatus);
  return result;
}

// Empty PATH entries, which a shell takes as the current folder, are skipped. Returns an empty
// string if nothing executable is found.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string BuiltProgram(const std::string& name) {
  for (const char* dir : {TESTSUPPORT_BINDIR, TESTSUPPORT_SBINDIR}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  // Found in neither folder, the name still yields a path, so running it ends with 127.
  return std::string(TESTSUPPORT_BINDIR) + "/" + name;
}

std::string BuiltLibrary(const std::string& relativePath) {
  return std::string(TESTSUPPORT_LIBDIR) + "/" + relativePath;
}

// A missing file and an empty one both give an empty string.
std::string FileContents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Runs of blanks become one space and leading ones vanish, but one at the end stays: " a \n b\n"
// gives "a b ".
std::string Words(const std::string& text) {
  std::string words;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (words.empty() || words.back() == ' ')) continue;
    words += blank ? ' ' : c;
  }
  return words;
}

std::string Visible(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) {
    // Without the cast a byte above 0x7F could be negative and print as more than two hex digits.
    // The backslash is escaped as \x5C, so it cannot be mistaken for the start of an escape.
    auto c = static_cast<unsigned char>(byte);
    if (c == '\n' || (c >= 0x20 && c <= 0x7E && c != '\\')) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

}  // namespace testsupport
