// lcdtext-sim as a command: its arguments, where it finds lcdtext and the library, the real
// clock, and the guards that keep a program away from real ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "porttool_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using simtest::kGrantParallelPort;
using simtest::RunPorttool;
using testsupport::Visible;

TEST(LauncherTest, UnusableCommandLinesAreUsageErrors) {
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      {"feed.txt"},
      {"--control=0x100"},
      {"--control=zz"},
      {"--control="},
      {"--control=-1"},
      {"--fast", "-x"},
      {"--trace=1"},
      // C23's binary form, which glibc's strtoul reads since 2.38 where _GNU_SOURCE is
      // defined: the simulator reads the same values whichever C library built it.
      {"--control=0b11000100"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    auto result = RunPorttool(args, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("lcdtext-sim: ", 0), 0u) << Visible(result.err);
    EXPECT_NE(result.err.find("usage: lcdtext-sim"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
}

// --control takes its value as every option with a value does: "--control 0xC4" or
// "--control=0xC4"; the program reads it from the control register.
TEST(LauncherTest, ControlTakesItsValueAfterASpaceOrAnEqualsSign) {
  const std::vector<std::string> cases[] = {{"--control", "0xC4"}, {"--control=0xC4"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> options = {"--fast"};
    options.insert(options.end(), args.begin(), args.end());
    auto result = RunPorttool(options, kGrantParallelPort + "in 0x37A\n");
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(result.err, "read 0x37A 0xC4\n");
  }
}

// The control register's value in any of C's forms for an unsigned number: hexadecimal,
// decimal, octal.
TEST(LauncherTest, ControlIsAByteInHexadecimalDecimalOrOctal) {
  for (const char* value : {"0xC4", "0Xc4", "196", "0304", "+196"}) {
    SCOPED_TRACE(value);
    auto result = RunPorttool({"--fast", "--control", value}, kGrantParallelPort + "in 0x37A\n");
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(result.err, "read 0x37A 0xC4\n");
  }
}

TEST(LauncherTest, WithoutFastTheClockIsReal) {
  auto start = std::chrono::steady_clock::now();
  auto result = RunPorttool({"--io"}, kGrantParallelPort + "usleep 100000\nout 0x378 1\n");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  unsigned long long t = 0;
  ASSERT_EQ(std::sscanf(result.out.c_str(), "%llu out 0x378 0x01", &t), 1) << result.out;
  EXPECT_GE(t, 100000u);
  // The real clock starts with the program, inside the run: never ahead of the wall clock.
  EXPECT_LE(t, std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// lcdtext-sim on porttool, its standard output read as it comes, so that a test can act while
// the program runs. Killed at the end if it is still there.
class RunningSim {
 public:
  RunningSim(const std::vector<std::string>& options, const std::string& script) {
    std::vector<std::string> args = {testsupport::BuiltProgram("lcdtext-sim")};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      setenv("LCDTEXT_SIM_PROGRAM", PORTTOOL_PATH, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    out_ = out[0];
    // The script is small: it fits in the pipe, and porttool ends at its end.
    bool written = write(in[1], script.data(), script.size()) == ssize_t(script.size());
    close(in[1]);
    if (!written) Kill();
  }
  ~RunningSim() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0 && out_ >= 0; }

  // The next line of output, waiting at most `seconds` for it.
  bool ReadLine(std::string* line, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (read_.find('\n') == std::string::npos)
      if (!ReadMore(deadline)) return false;
    *line = read_.substr(0, read_.find('\n') + 1);
    read_.erase(0, line->size());
    return true;
  }

  // Sends `signal` to lcdtext-sim and reads the rest of its output; its status as a shell
  // reports it, or -1 when it has not ended within a minute.
  int Stop(int signal, std::string* rest) {
    kill(pid_, signal);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadMore(deadline)) {
    }
    *rest = read_;
    int status = 0;
    for (int tries = 0; tries < 600; ++tries) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      }
      usleep(100000);
    }
    return -1;
  }

 private:
  // Adds what comes on the output before the deadline; false at its end or at the deadline.
  bool ReadMore(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{out_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    read_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string read_;
};

// The program below sleeps for an hour after its port access: what it did comes out while it
// sleeps, or the run ends by a signal with nothing shown.
const std::string kAccessThenAnHour =
    kGrantParallelPort + "out 0x378 0x5A\nclock_nanosleep 3600000000\n";

// The library sends what the program did at every sleep: a view shows a port access while the
// program sleeps after it, not only once the sleep (or the program) is over.
TEST(LauncherTest, PortAccessesReachTheViewsBeforeTheProgramSleeps) {
  RunningSim sim({"--io"}, kAccessThenAnHour);
  ASSERT_TRUE(sim.started());
  std::string line;
  ASSERT_TRUE(sim.ReadLine(&line, 60)) << "the access did not come while the program slept";
  unsigned long long t = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "%llu out 0x378 0x5A", &t), 1) << line;
}

// On the virtual clock no pace is kept, so a sleep sends nothing: the program adds its records
// to memory it shares with the launcher, and a run costs its trapped port instructions and
// little more.
TEST(LauncherTest, OnTheVirtualClockSleepsMakeNoWrites) {
  constexpr int kSleeps = 1000;
  std::string script = kGrantParallelPort + "writes\n";
  for (int i = 0; i < kSleeps; ++i)
    script += "out 0x378 1\nusleep 20000\n";
  script += "writes\n";
  auto result = RunPorttool({"--fast"}, script);
  ASSERT_EQ(result.status, 0) << Visible(result.err);
  unsigned long long before = 0, after = 0;
  ASSERT_EQ(std::sscanf(result.err.c_str(), "writes %llu\nwrites %llu", &before, &after), 2)
      << Visible(result.err);
  unsigned long long duringSleeps = after - before - 1;  // less the report of `before`
  EXPECT_LT(duringSleeps, kSleeps / 10u)
      << duringSleeps << " writes during " << kSleeps << " sleeps";
}

// A request to end lcdtext-sim ends the program, and the run still closes as usual: the
// screen is shown and the status tells which signal ended the program. The request comes once
// the program's first access shows that it runs.
TEST(LauncherTest, TerminationIsPassedToTheProgram) {
  RunningSim sim({"--io", "--screen"}, kAccessThenAnHour);
  ASSERT_TRUE(sim.started());
  std::string line;
  ASSERT_TRUE(sim.ReadLine(&line, 60)) << "the program did not start";
  std::string rest;
  EXPECT_EQ(sim.Stop(SIGTERM, &rest), 128 + SIGTERM);
  EXPECT_EQ(rest, "|                    |\n|                    |\n");
}

// The signal mask in the form the kernel shows it (/proc/<pid>/status): 16 hexadecimal digits,
// signal N at bit N-1.
std::string Mask(const std::vector<int>& signals) {
  unsigned long long bits = 0;
  for (int s : signals)
    bits |= 1ULL << (s - 1);
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", bits);
  return text;
}

// The program starts with the signals as lcdtext-sim was given them, whatever lcdtext-sim
// ignores for itself (SIGXFSZ, for its files) or blocks as it starts the program (the requests
// to end): what was ignored stays ignored in the program, what was blocked stays blocked, and
// nothing else is either.
TEST(LauncherTest, TheProgramStartsWithTheSignalsAsLcdtextSimWasGivenThem) {
  struct Case {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> blocked;
  };
  const Case cases[] = {
      {"as from a terminal", {}, {}},
      {"as a script's background job", {SIGINT, SIGQUIT}, {}},
      {"others ignored, requests to end blocked",
       {SIGHUP, SIGPIPE, SIGXFSZ},
       {SIGINT, SIGQUIT, SIGTERM, SIGUSR1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RunOptions run = testsupport::SimOptions({"--fast"}, "signals\n");
    run.env = {{"LCDTEXT_SIM_PROGRAM", PORTTOOL_PATH}};
    run.inChild = [&c] {
      for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
      for (int s : c.ignored)
        signal(s, SIG_IGN);
      sigset_t blocked;
      sigemptyset(&blocked);
      for (int s : c.blocked)
        sigaddset(&blocked, s);
      sigprocmask(SIG_SETMASK, &blocked, nullptr);
    };
    auto result = testsupport::Run(run);
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(result.err, "SigBlk:\t" + Mask(c.blocked) + "\nSigIgn:\t" + Mask(c.ignored) + "\n");
  }
}

// lcdtext-sim finds lcdtext and the library by paths relative to itself, so a copy of the
// installed layout anywhere works: <prefix>/bin, <prefix>/lib/lcdtext-sim (the library and the
// simulator's own lcdtext), <prefix>/sbin.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(prefix_.empty()) << "no folder for the copies"; }

  void Place(const std::string& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
  }

  testsupport::RunResult RunCopy(const fs::path& sim) {
    testsupport::RunOptions run = testsupport::SimOptions({"--fast", "--trace"}, "0:1:screen\n");
    run.argv[0] = sim.string();
    return testsupport::Run(run);
  }

  testsupport::TempDir folder_;
  fs::path prefix_ = folder_.path();
};

TEST_F(LayoutTest, FindsLcdtextInItsLibraryFolderOrSbinOrBesideItself) {
  const std::string library = testsupport::BuiltLibrary("lcdtext-sim/libpanelemu.so");
  for (const char* place : {"lib/lcdtext-sim/lcdtext", "sbin/lcdtext", "bin/lcdtext"}) {
    SCOPED_TRACE(place);
    fs::remove_all(prefix_ / "p");
    fs::path p = prefix_ / "p";
    Place(testsupport::BuiltProgram("lcdtext-sim"), p / "bin/lcdtext-sim");
    Place(testsupport::BuiltProgram("lcdtext"), p / place);
    Place(library, p / "lib/lcdtext-sim/libpanelemu.so");
    auto result = RunCopy(p / "bin/lcdtext-sim");
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(result.out, "20000 I 0x38\n60000 I 0x0C\n100000 I 0x06\n");
  }
}

// The simulator's own copy wins over any other lcdtext on the machine (the appliance's, of
// another version, in sbin): here a program in sbin that would show nothing at all.
TEST_F(LayoutTest, PrefersTheLcdtextInItsLibraryFolder) {
  fs::path p = prefix_ / "p";
  Place(testsupport::BuiltProgram("lcdtext-sim"), p / "bin/lcdtext-sim");
  Place(testsupport::BuiltProgram("lcdtext"), p / "lib/lcdtext-sim/lcdtext");
  Place("/bin/false", p / "sbin/lcdtext");
  Place(testsupport::BuiltLibrary("lcdtext-sim/libpanelemu.so"),
        p / "lib/lcdtext-sim/libpanelemu.so");
  auto result = RunCopy(p / "bin/lcdtext-sim");
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(result.out, "20000 I 0x38\n60000 I 0x0C\n100000 I 0x06\n");
}

TEST_F(LayoutTest, MissingPiecesAreReported) {
  fs::path p = prefix_ / "p";
  Place(testsupport::BuiltProgram("lcdtext-sim"), p / "bin/lcdtext-sim");
  auto noProgram = RunCopy(p / "bin/lcdtext-sim");
  EXPECT_EQ(noProgram.status, 127);
  EXPECT_NE(noProgram.err.find("lcdtext-sim: no lcdtext in"), std::string::npos);
  Place(testsupport::BuiltProgram("lcdtext"), p / "sbin/lcdtext");
  auto noLibrary = RunCopy(p / "bin/lcdtext-sim");
  EXPECT_EQ(noLibrary.status, 127);
  EXPECT_NE(noLibrary.err.find("libpanelemu.so: No such file or directory"), std::string::npos)
      << Visible(noLibrary.err);
}

// porttool itself refuses to run a port instruction unless the emulator is in its process.
TEST(GuardTest, PortToolRefusesWithoutTheEmulator) {
  testsupport::RunOptions run;
  run.argv = {PORTTOOL_PATH};
  run.input = "ioperm 0x378 3\nout 0x378 1\n";
  auto result = testsupport::Run(run);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("not loaded; no port is touched"), std::string::npos);
}

// The library only works for lcdtext-sim, which reads what it sends.
TEST(GuardTest, LibraryRefusesAProcessNotStartedByTheLauncher) {
  testsupport::RunOptions run;
  run.argv = {PORTTOOL_PATH};
  run.input = "ioperm 0x378 3\nout 0x378 1\n";
  run.env = {{"LD_PRELOAD", testsupport::BuiltLibrary("lcdtext-sim/libpanelemu.so")}};
  run.unsetEnv = {"LCDTEXT_SIM_FD"};
  auto result = testsupport::Run(run);
  EXPECT_EQ(result.status, 127);
  EXPECT_NE(result.err.find("libpanelemu: not started by lcdtext-sim"), std::string::npos);
}

TEST(GuardTest, LauncherReportsAProgramTheLibraryCouldNotAttachTo) {
  testsupport::RunOptions run =
      testsupport::SimOptions({"--fast", "--io"}, "ioperm 0x378 3\nout 0x378 1\n");
  run.env = {{"LCDTEXT_SIM_PROGRAM", PORTTOOL_STATIC_PATH}};
  auto result = testsupport::Run(run);
  EXPECT_EQ(result.status, 4);
  EXPECT_NE(result.err.find("porttool: the emulator library is not loaded"), std::string::npos);
  EXPECT_NE(result.err.find("lcdtext-sim: the emulator library did not attach to "),
            std::string::npos)
      << Visible(result.err);
  EXPECT_EQ(result.out, "");
}

}  // namespace
