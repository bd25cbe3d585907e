// The README's command that boots this image by hand, run as a user copies it: taken from the
// README's section on the appliance in a virtual machine, with the options that trace the
// port as the README adds them, and run by the shell from a folder of its own (where `build`
// is this build tree, as it is at the top of a clone) with no terminal and no key typed until
// the prompt. A fault shows as a README whose command does not boot to a login prompt that a
// person sees: no prompt within the boot's deadline; an escape sequence left open before it
// (Debian 12's systemd cuts a colour's end to a bare ESC, after which tmux shows nothing for
// 5 s: with -smp 2 the prompt came within them, and the console seemed to stop); root not
// logged in without a password; poweroff that does not end QEMU; or a port.log without the
// firmware's probe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "deadline.h"
#include "guest.h"
#include "qemu_trace.h"
#include "replayed_panel.h"
#include "run_program.h"
#include "terminal_text.h"

namespace appliance {
namespace {

namespace fs = std::filesystem;
using testsupport::Visible;
using vmguest::Clock;

constexpr std::size_t kNone = std::string::npos;
const std::string kSection = "The appliance in a virtual machine";
const std::string kTraceOption = " -D ";  // a traced command names the port's log
const std::string kLoginPrompt = " login: ";
const std::string kRootShell = "root@appliance:~# ";
// The login prompt comes when the cases' guests begin (tests/appliance/README.md): about 35 s
// from QEMU's start where the suite runs as usual, and up to kSlowestPace times that. Logging
// in and typing poweroff take a few seconds at the boot's pace; the power-off has vmguest's
// grace.
constexpr double kExpectedBootSeconds = 35;
constexpr int kLoginSeconds = 60;

// The text of a markdown file's section "## title", up to the next section.
std::string Section(const std::string& markdown, const std::string& title) {
  const std::string heading = "\n## " + title + "\n";
  std::size_t start = markdown.find(heading);
  if (start == kNone) return "";
  start += heading.size();
  std::size_t end = markdown.find("\n## ", start);
  return markdown.substr(start, end == kNone ? kNone : end - start);
}

// The shell commands of a section's code blocks (its lines indented by four spaces), each with
// the lines that its backslashes continue, as a user pastes them.
std::vector<std::string> Commands(const std::string& section) {
  std::vector<std::string> commands;
  bool continued = false;
  for (const auto& line : testsupport::Lines(section)) {
    if (line.rfind("    ", 0) != 0) {
      continued = false;
      continue;
    }
    std::string code = line.substr(4);
    if (continued)
      commands.back() += "\n" + code;
    else
      commands.push_back(code);
    continued = !code.empty() && code.back() == '\\';
  }
  return commands;
}

std::string Program(const std::string& command) { return command.substr(0, command.find(' ')); }

// The command that boots the image of `qemu` with its port traced, as the README has it: the
// one written with the trace options, or the one written without them and the line of options
// that the README's traced command adds to its own image's command (the README writes the
// options out for one image and says that they go on the other's too). Empty, with `error`
// saying why, when the README does not show them so.
std::string TracedCommand(const std::vector<std::string>& commands, const std::string& qemu,
                          std::string* error) {
  std::map<std::string, std::vector<std::string>> untraced;  // by QEMU program
  std::vector<std::string> traced;
  for (const auto& command : commands) {
    if (Program(command).rfind("qemu-system-", 0) != 0) continue;
    (command.find(kTraceOption) == kNone ? untraced[Program(command)] : traced).push_back(command);
  }
  if (untraced[qemu].size() != 1) {
    *error = "the README shows " + std::to_string(untraced[qemu].size()) + " commands that run " +
             qemu + " without the port's trace, not one";
    return "";
  }
  std::string options, own;
  for (const auto& command : traced) {
    const auto& plain = untraced[Program(command)];
    std::string prefix = plain.size() == 1 ? plain.front() + " \\\n" : "";
    if (prefix.empty() || command.rfind(prefix, 0) != 0) {
      *error =
          "a traced command of the README is not its image's command with the trace's "
          "options after it:\n" +
          command;
      return "";
    }
    std::string added = command.substr(prefix.size());
    added.erase(0, added.find_first_not_of(' '));
    if (!options.empty() && added != options) {
      *error = "the README's traced commands add different options: " + options + " and " + added;
      return "";
    }
    options = added;
    if (Program(command) == qemu) own = command;
  }
  if (options.empty()) {
    *error = "the README shows no command that traces the port (" + kTraceOption + ")";
    return "";
  }
  return own.empty() ? untraced[qemu].front() + " \\\n    " + options : own;
}

// The virtual CPUs that a command gives its guest: -smp N, or QEMU's one.
int Cpus(const std::string& command) {
  std::size_t at = command.find(" -smp ");
  return at == kNone ? 1 : std::atoi(command.c_str() + at + 6);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int MillisecondsUntil(const vmguest::Deadline& deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at() - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A command run by the shell as a user runs it at a prompt, but without a terminal: its
// standard input a pipe that the test types into, its standard output read as it comes (and
// kept in dir/console.log at the end), its standard error in dir/qemu.log. It runs in a
// process group of its own, killed when the test ends before it does.
class Console {
 public:
  Console(const std::string& command, const fs::path& dir);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Reads until `text` shows in the output after its first `from` bytes; false when the
  // deadline passes or the output ends first.
  bool WaitFor(const std::string& text, std::size_t from, const vmguest::Deadline& deadline);
  void Type(const std::string& keys);
  // Reads to the output's end and waits for the command to end: its status as a shell reports
  // it, or -1 when it was killed at the deadline.
  int WaitForEnd(const vmguest::Deadline& deadline);
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(const vmguest::Deadline& deadline);  // false at the deadline or the output's end
  void Kill();

  fs::path dir_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
};

Console::Console(const std::string& command, const fs::path& dir) : dir_(dir) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  signal(SIGPIPE, SIG_IGN);  // QEMU may be gone when a key is typed
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    int err = open((dir / "qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (chdir(dir.c_str()) != 0 || err < 0) _exit(126);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Console::~Console() {
  Kill();
  std::ofstream(dir_ / "console.log", std::ios::binary) << output_;
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void Console::Kill() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool Console::ReadSome(const vmguest::Deadline& deadline) {
  if (out_ < 0) return false;
  pollfd ready{out_, POLLIN, 0};
  int waited = poll(&ready, 1, MillisecondsUntil(deadline));
  if (waited < 0 && errno == EINTR) return true;
  if (waited <= 0) return false;
  char buffer[65536];
  ssize_t n = read(out_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    close(out_);
    out_ = -1;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool Console::WaitFor(const std::string& text, std::size_t from,
                      const vmguest::Deadline& deadline) {
  while (output_.find(text, std::min(from, output_.size())) == kNone) {
    if (!ReadSome(deadline)) return false;
  }
  return true;
}

void Console::Type(const std::string& keys) {
  if (in_ >= 0 && write(in_, keys.data(), keys.size()) < 0) std::perror("typing into QEMU");
}

int Console::WaitForEnd(const vmguest::Deadline& deadline) {
  while (ReadSome(deadline)) {
  }
  if (pid_ <= 0) return -1;
  // QEMU's end, seen as an event: its process's descriptor becomes readable.
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  pollfd ended{process, POLLIN, 0};
  int waitStatus = 0;
  if (process < 0 || poll(&ended, 1, MillisecondsUntil(deadline)) <= 0 ||
      waitpid(pid_, &waitStatus, WNOHANG) != pid_) {
    if (process >= 0) close(process);
    Kill();
    return -1;
  }
  close(process);
  pid_ = -1;
  return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// The console's bytes around `at`, shown so that a terminal shows them all.
std::string Around(const std::string& bytes, std::size_t at) {
  std::size_t from = at < 60 ? 0 : at - 60;
  return Visible(bytes.substr(from, 100));
}

std::string Diagnosis(const std::string& why, const Console& console, const fs::path& dir) {
  return why + "\nQEMU said: " + testsupport::FileContents((dir / "qemu.log").string()) +
         "\nthe console's last lines:\n" + Visible(vmguest::LastLines(console.output(), 15));
}

// A link to this build tree, removed with the object.
class BuildTreeLink {
 public:
  explicit BuildTreeLink(fs::path path) : path_(std::move(path)) {
    fs::create_directory_symlink(APPLIANCE_BUILD_TREE, path_);
  }
  ~BuildTreeLink() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  BuildTreeLink(const BuildTreeLink&) = delete;
  BuildTreeLink& operator=(const BuildTreeLink&) = delete;

 private:
  fs::path path_;
};

class ApplianceReadme : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the appliance's image is built as root only";
    ASSERT_TRUE(fs::exists(APPLIANCE_DIR "/appliance.img")) << "no image in " << APPLIANCE_DIR;
  }
};

TEST_P(ApplianceReadme, BootsToALoginPromptAsWrittenWithThePortTraced) {
  const std::string qemu = fs::path(APPLIANCE_QEMU).filename().string();
  std::string error;
  const std::string command = TracedCommand(
      Commands(Section(testsupport::FileContents(APPLIANCE_README), kSection)), qemu, &error);
  ASSERT_EQ(error, "");
  if (const char* reserved = std::getenv("VMGUEST_CPUS")) {
    ASSERT_LE(Cpus(command), std::atoi(reserved))
        << "the README's command gives the guest more virtual CPUs than its test reserves "
           "(CPUS in tests/appliance/CMakeLists.txt):\n"
        << command;
  }

  // The command names build/...: here `build` is this build tree, whatever its folder, for
  // as long as the test runs (no link is left inside the tree to itself).
  const fs::path dir = fs::path(APPLIANCE_DIR) / "guests" / "readme";
  fs::remove_all(dir);
  fs::create_directories(dir);
  BuildTreeLink link(dir / "build");

  vmguest::Guest times;  // only its times count: those of the cases' boots
  times.expectedBootSeconds = kExpectedBootSeconds;
  times.testSeconds = kLoginSeconds;
  const auto start = Clock::now();
  vmguest::Deadline deadline(times, start);
  Console console(command, dir);

  ASSERT_TRUE(console.WaitFor(kLoginPrompt, 0, deadline))
      << Diagnosis("no login prompt: " + deadline.limit(), console, dir);
  const double promptSeconds = SecondsSince(start);
  const double pace = vmguest::PaceOf(times, promptSeconds);
  deadline.Begin(Clock::now(), pace);
  const std::size_t prompt = console.output().find(kLoginPrompt) + kLoginPrompt.size();
  const std::size_t broken =
      FirstBrokenEscape(std::string_view(console.output()).substr(0, prompt));
  EXPECT_EQ(broken, kNone) << "an escape sequence left open at byte " << broken
                           << " of the console, before the login prompt (a terminal may show "
                              "nothing after it):\n"
                           << Around(console.output(), broken);

  console.Type("root\r");
  ASSERT_TRUE(console.WaitFor(kRootShell, prompt, deadline))
      << Diagnosis("root not logged in without a password: " + deadline.limit(), console, dir);
  const double shellSeconds = SecondsSince(start);
  console.Type("poweroff\r");
  deadline.End(Clock::now(), pace);
  EXPECT_EQ(console.WaitForEnd(deadline), 0)
      << Diagnosis("poweroff did not end QEMU, or QEMU failed", console, dir);

  // Before the kernel, the firmware probes the port: it writes 0xAA to the data lines, and
  // never lowers E. Without a feed line nothing else reaches the port.
  auto trace = portlog::ReadQemuTrace(testsupport::FileContents((dir / "port.log").string()));
  EXPECT_EQ(trace.kind, portlog::LogKind::kPortTrace);
  EXPECT_EQ(trace.error, "");
  EXPECT_TRUE(std::any_of(trace.accesses.begin(), trace.accesses.end(),
                          [](const auto& access) {
                            return access.direction == panel::Direction::kOut &&
                                   access.port == 0x378 && access.value == 0xAA;
                          }))
      << "no write of 0xAA to the data lines in port.log, of " << trace.accesses.size()
      << " accesses";
  EXPECT_EQ(testsupport::ReplayPanel(trace).strobes.size(), 0u)
      << "E fell in a boot without a feed";

  std::cout << std::fixed << std::setprecision(1) << APPLIANCE_DESCRIPTION
            << ", the README's command (-smp " << Cpus(command) << "): login prompt "
            << promptSeconds << " s after QEMU's start (pace " << pace << "), root's shell at "
            << shellSeconds << " s, QEMU ended at " << SecondsSince(start)
            << " s; port.log: " << trace.accesses.size() << " accesses\n";
}

INSTANTIATE_TEST_SUITE_P(Image, ApplianceReadme, testing::Values(std::string(APPLIANCE_IMAGE)),
                         [](const testing::TestParamInfo<std::string>& test) {
                           return test.param;
                         });

}  // namespace
}  // namespace appliance
