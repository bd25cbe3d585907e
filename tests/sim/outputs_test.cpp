// Where lcdtext-sim writes what it shows: standard output, --svg FILE and --vcd FILE. An output
// that cannot be written is an error with its reason, never a status 0 with the output lost;
// a command line that cannot be carried out touches no file, and a file is replaced only by a
// complete one. A failure shows as status 0 with nothing written, or as an old file emptied or
// cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuiltProgram;
using testsupport::FileContents;
using testsupport::RunResult;
using testsupport::Visible;

const std::string kDemo = std::string(SIM_TEST_SOURCE_DIR) + "/examples/demo.feed";

// Standard output as the run finds it.
enum class Stdout { kPipe, kFull, kClosed };

RunResult RunSim(std::vector<std::string> options, Stdout out = Stdout::kPipe,
                 const std::string& feed = kDemo) {
  testsupport::RunOptions run;
  run.argv = {BuiltProgram("lcdtext-sim")};
  run.argv.insert(run.argv.end(), options.begin(), options.end());
  run.stdinPath = feed;
  run.timeoutSeconds = 30;
  if (out == Stdout::kFull) {
    run.inChild = [] {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      close(full);
    };
  } else if (out == Stdout::kClosed) {
    run.inChild = [] { close(STDOUT_FILENO); };
  }
  return testsupport::Run(run);
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/sim-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string dir_;
};

constexpr int kOutputError = 5;

TEST(Outputs, OneThatCannotBeWrittenEndsTheRunWithItsNameAndReason) {
  struct Case {
    std::vector<std::string> options;
    Stdout out;
    std::string message;
  };
  const std::string full = "lcdtext-sim: standard output: No space left on device\n";
  const std::string closed = "lcdtext-sim: standard output: Bad file descriptor\n";
  const std::vector<Case> cases = {
      {{"--fast", "--screen"}, Stdout::kFull, full},
      {{"--fast", "--trace"}, Stdout::kFull, full},
      {{"--fast", "--io"}, Stdout::kFull, full},
      {{"--fast"}, Stdout::kFull, full},  // the final screen, off a terminal
      {{"--fast", "--screen"}, Stdout::kClosed, closed},
      {{"--fast", "--trace"}, Stdout::kClosed, closed},
      {{"--fast", "--io"}, Stdout::kClosed, closed},
      {{"--fast", "--svg", "/dev/full"},
       Stdout::kPipe,
       "lcdtext-sim: /dev/full: No space left on device\n"},
      {{"--fast", "--vcd", "/dev/full"},
       Stdout::kPipe,
       "lcdtext-sim: /dev/full: No space left on device\n"},
      {{"--help"}, Stdout::kFull, full},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& option : c.options)
      shown += option + " ";
    SCOPED_TRACE(shown + (c.out == Stdout::kFull     ? "> /dev/full"
                          : c.out == Stdout::kClosed ? ">&-"
                                                     : ""));
    RunResult run = RunSim(c.options, c.out);
    EXPECT_EQ(run.status, kOutputError) << Visible(run.err);
    EXPECT_EQ(Visible(run.err), Visible(c.message));
  }
}

TEST_F(Folder, AUsageErrorTouchesNoFile) {
  Put("keep.svg", "the old picture\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--svg", Path("keep.svg"), "--vcd", "/nonexistent/x"}, "/nonexistent/x: No such file"},
      {{"--svg", Path("keep.svg"), "--vcd", dir_}, ": Is a directory"},
      {{"--svg", Path("keep.svg"), "--speed", "0"}, "--speed needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    RunResult run = RunSim(c.options);
    EXPECT_EQ(run.status, 2) << Visible(run.err);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Visible(run.err);
    EXPECT_EQ(FileContents(Path("keep.svg")), "the old picture\n");
    EXPECT_EQ(Names(), std::set<std::string>{"keep.svg"}) << "nothing left beside it";
  }
}

TEST_F(Folder, OneFileForBothThePictureAndTheWaveformIsAUsageError) {
  Put("old", "the old file\n");
  for (const auto& [svg, vcd] :
       std::vector<std::pair<std::string, std::string>>{{Path("both"), Path("both")},
                                                        {Path("both"), dir_ + "/./both"},
                                                        {Path("old"), Path("old")}}) {
    SCOPED_TRACE(svg + " " + vcd);
    RunResult run = RunSim({"--fast", "--svg", svg, "--vcd", vcd});
    EXPECT_EQ(run.status, 2) << Visible(run.err);
    EXPECT_EQ(run.err.rfind("lcdtext-sim: --svg and --vcd name the same file: " + vcd + "\n", 0),
              0u)
        << Visible(run.err);
    EXPECT_EQ(Names(), std::set<std::string>{"old"});
    EXPECT_EQ(FileContents(Path("old")), "the old file\n");
  }
}

TEST_F(Folder, AFailedRunLeavesTheOldFilesWhole) {
  Put("keep.svg", "the old picture\n");
  RunResult run = RunSim({"--fast", "--svg", Path("keep.svg"), "--vcd", "/dev/full"});
  EXPECT_EQ(run.status, kOutputError) << Visible(run.err);
  EXPECT_EQ(FileContents(Path("keep.svg")), "the old picture\n");
  EXPECT_EQ(Names(), std::set<std::string>{"keep.svg"}) << "nothing left beside it";
}

// A run stopped at any moment, even by SIGKILL, which no program can answer, leaves the old
// waveform as it was: the new one is written beside it until it is complete.
TEST_F(Folder, AnInterruptedRunLeavesTheOldFileWhole) {
  Put("panel.vcd", "the old waveform\n");
  std::string fifo = Path("feed");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int feed = open(fifo.c_str(), O_RDWR);  // held open: the program waits for more
  ASSERT_GE(feed, 0);
  std::string demo = FileContents(kDemo);
  ASSERT_EQ(write(feed, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
  std::string pidFile = Path("pid");
  // Stopped once lcdtext has taken its first line, with the rest of the run ahead of it: at
  // the real pace, seconds of it, and the feed is held open. A run that never gets that far
  // ends at its timeout, and fails.
  std::thread killer([&] {
    for (int tries = 0; tries < 3000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      int unread = 0;
      std::ifstream pid(pidFile);
      pid_t sim = 0;
      if (ioctl(feed, FIONREAD, &unread) == 0 && unread < static_cast<int>(demo.size()) &&
          pid >> sim) {
        kill(sim, SIGKILL);
        return;
      }
    }
  });
  testsupport::RunOptions run;
  run.argv = {"/bin/sh",
              "-c",
              "echo $$ > \"$0\"; exec \"$1\" --vcd \"$2\" < \"$3\"",
              pidFile,
              BuiltProgram("lcdtext-sim"),
              Path("panel.vcd"),
              fifo};
  run.stdinPath = "/dev/null";
  run.timeoutSeconds = 30;
  RunResult result = testsupport::Run(run);
  killer.join();
  close(feed);
  EXPECT_EQ(result.status, 128 + SIGKILL) << Visible(result.err);
  EXPECT_EQ(FileContents(Path("panel.vcd")), "the old waveform\n");
}

TEST_F(Folder, ACompleteRunPutsTheFilesInPlaceWithTheirModes) {
  Put("old.svg", "the old picture\n");
  chmod(Path("old.svg").c_str(), 0640);
  RunResult run = RunSim({"--fast", "--svg", Path("old.svg"), "--vcd", Path("new.vcd")});
  ASSERT_EQ(run.status, 0) << Visible(run.err);
  EXPECT_EQ(FileContents(Path("old.svg")).rfind("<?xml", 0), 0u);
  EXPECT_NE(FileContents(Path("new.vcd")).find("$enddefinitions"), std::string::npos);
  EXPECT_EQ(Names(), (std::set<std::string>{"new.vcd", "old.svg"}));
  struct stat old {
  }, made{};
  ASSERT_EQ(stat(Path("old.svg").c_str(), &old), 0);
  ASSERT_EQ(stat(Path("new.vcd").c_str(), &made), 0);
  EXPECT_EQ(old.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask) << "a new file is made as any other";
}

TEST(Options, HelpPrintsTheSynopsisAndVersionTheVersion) {
  struct Case {
    std::vector<std::string> options;
    std::string start;  // what standard output begins with
  };
  const std::vector<Case> cases = {
      {{"--help"}, "usage: lcdtext-sim [--fast | --speed N]"},
      {{"--fast", "--help"}, "usage: lcdtext-sim [--fast | --speed N]"},
      {{"--version"}, "lcdtext-sim " SIM_TEST_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    RunResult run = RunSim(c.options, Stdout::kPipe, "/dev/null");
    EXPECT_EQ(run.status, 0) << Visible(run.err);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << Visible(run.out);
  }
  RunResult help = RunSim({"--help"}, Stdout::kPipe, "/dev/null");
  RunResult refused = RunSim({"--no-such-option"}, Stdout::kPipe, "/dev/null");
  EXPECT_NE(refused.err.find(help.out), std::string::npos)
      << "--help prints the usage that a usage error shows: " << Visible(refused.err);
  EXPECT_EQ(RunSim({"--version"}, Stdout::kPipe, "/dev/null").out.find('\n'),
            RunSim({"--version"}, Stdout::kPipe, "/dev/null").out.size() - 1)
      << "one line";
}

}  // namespace
