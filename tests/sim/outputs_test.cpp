// Where lcdtext-sim writes what it shows: standard output and the files of --svg, --vcd and
// --animation. An output that cannot be written is an error with its reason, never a status 0
// with the output lost. A file is the one its name leads to, as a shell's `>` takes it, checked
// before the run; a command line that cannot be carried out changes no file, and only a
// complete run (or one stopped by a request to end) changes the contents of one. A failure
// shows as status 0 with nothing written, as an old file emptied, cut short or replaced by
// another, or as a refusal that comes only after the run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo.h"
#include "held_call.h"
#include "qemu_traces.h"
#include "run_program.h"
#include "sim_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuiltProgram;
using testsupport::FileContents;
using testsupport::RunResult;
using testsupport::Visible;

const std::string kDemo = testsupport::DemoFeedPath();

// Standard output as the run finds it.
enum class Stdout { kPipe, kFull, kClosed };

// lcdtext-sim on the feed of a file, the demo's unless another is named.
RunResult RunOnFile(const std::vector<std::string>& options, Stdout out = Stdout::kPipe,
                    const std::string& feed = kDemo) {
  testsupport::RunOptions run = testsupport::SimOptions(options);
  run.stdinPath = feed;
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

// A folder of the test's own for the files it names. Every user may enter it: a case runs
// lcdtext-sim as another user on the files in it.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no folder for the test's files"; }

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

  testsupport::TempDir folder_{testsupport::TempDir::Reach::kEveryUser};
  const std::string& dir_ = folder_.path();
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
      {{"--fast", "--animation", "/dev/full"},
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
    RunResult run = RunOnFile(c.options, c.out);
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
      // The picture's file is made when it is opened, and removed again.
      {{"--svg", Path("new.svg"), "--vcd", "/nonexistent/x"}, "/nonexistent/x: No such file"},
      {{"--svg", Path("keep.svg"), "--vcd", dir_}, ": Is a directory"},
      {{"--svg", Path("keep.svg"), "--animation", "/nonexistent/x"},
       "/nonexistent/x: No such file"},
      {{"--animation", Path("keep.svg"), "--vcd", dir_}, ": Is a directory"},
      {{"--svg", Path("keep.svg"), "--speed", "0"}, "--speed needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    RunResult run = RunOnFile(c.options);
    EXPECT_EQ(run.status, 2) << Visible(run.err);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Visible(run.err);
    EXPECT_EQ(FileContents(Path("keep.svg")), "the old picture\n");
    EXPECT_EQ(Names(), std::set<std::string>{"keep.svg"}) << "nothing left beside it";
  }
}

// Each file takes a whole output: two of the picture, the waveform and the animation in one
// file are refused, whichever two, by one name or by two.
TEST_F(Folder, OneFileForTwoOutputsIsAUsageError) {
  Put("old", "the old file\n");
  for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
           {"--svg", "--vcd"}, {"--svg", "--animation"}, {"--vcd", "--animation"}}) {
    for (const auto& [one, other] :
         std::vector<std::pair<std::string, std::string>>{{Path("both"), Path("both")},
                                                          {Path("both"), dir_ + "/./both"},
                                                          {Path("old"), Path("old")}}) {
      SCOPED_TRACE(first + " " + one + " " + second + " " + other);
      RunResult run = RunOnFile({"--fast", first, one, second, other});
      EXPECT_EQ(run.status, 2) << Visible(run.err);
      EXPECT_EQ(run.err.rfind("lcdtext-sim: " + first + " and " + second +
                                  " name the same file: " + other + "\n",
                              0),
                0u)
          << Visible(run.err);
      EXPECT_EQ(Names(), std::set<std::string>{"old"});
      EXPECT_EQ(FileContents(Path("old")), "the old file\n");
    }
  }
}

// Two names that lead, through dangling links, to one file yet to be made are one file too:
// refused before either is opened, and nothing is made.
TEST_F(Folder, TwoLinksToOneFileYetToBeMadeAreOneFile) {
  ASSERT_EQ(symlink("panel", Path("picture.svg").c_str()), 0);
  ASSERT_EQ(symlink("./panel", Path("waveform.vcd").c_str()), 0);
  RunResult run =
      RunOnFile({"--fast", "--svg", Path("picture.svg"), "--vcd", Path("waveform.vcd")});
  EXPECT_EQ(run.status, 2) << Visible(run.err);
  EXPECT_EQ(
      run.err.rfind(
          "lcdtext-sim: --svg and --vcd name the same file: " + Path("waveform.vcd") + "\n", 0),
      0u)
      << Visible(run.err);
  EXPECT_EQ(Names(), (std::set<std::string>{"picture.svg", "waveform.vcd"}));
}

const std::string kOld = "the old contents\n";

bool IsWaveform(const std::string& text) {
  return text.rfind("$version", 0) == 0 && text.find("$enddefinitions") != std::string::npos;
}

// The animation of a run, whole: its title says how long the run was, and it ends with its
// root's end. (Stopped at its start, the run may have changed nothing on the glass yet.)
bool IsAnimation(const std::string& text) {
  return text.rfind("<?xml", 0) == 0 && text.find("over a run of") != std::string::npos &&
         text.ends_with("</svg>\n");
}

// A waveform with what the panel did after its start, ending with a whole line.
bool HasChangesAfterTheStart(const std::string& text) {
  std::size_t start = text.find("$dumpvars");
  return start != std::string::npos && text.find("\n#", start) != std::string::npos &&
         text.back() == '\n';
}

std::string ManyLines(int count) {
  std::string feed;
  for (int i = 0; i < count; ++i)
    feed += "1:1:line " + std::to_string(i) + "\n";
  return feed;
}

TEST_F(Folder, AFailedRunLeavesTheOldContentsWhole) {
  struct Case {
    const char* what;
    std::string kept;  // the file whose old contents must stay
    std::vector<std::string> options;
    std::function<void()> inChild;
    std::string message;
  };
  constexpr rlim_t kTwoMegabytes = 2 << 20;
  const std::vector<Case> cases = {
      {"the other file cannot be written",
       "keep.svg",
       {"--fast", "--svg", Path("keep.svg"), "--vcd", "/dev/full"},
       {},
       "lcdtext-sim: /dev/full: No space left on device\n"},
      // 20,000 lines make a waveform of about 3 MB.
      {"the file would grow past the size limit (ulimit -f)",
       "keep.vcd",
       {"--fast", "--vcd", Path("keep.vcd")},
       [] {
         rlimit limit{kTwoMegabytes, kTwoMegabytes};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "lcdtext-sim: " + Path("keep.vcd") + ": File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty();
    Put(c.kept, kOld);
    Put("long.feed", ManyLines(20000));
    testsupport::RunOptions run = testsupport::SimOptions(c.options);
    run.stdinPath = Path("long.feed");
    run.inChild = c.inChild;
    run.timeoutSeconds = 60;
    RunResult result = testsupport::Run(run);
    EXPECT_EQ(result.status, kOutputError) << Visible(result.err);
    EXPECT_EQ(Visible(result.err), Visible(c.message));
    EXPECT_EQ(FileContents(Path(c.kept)), kOld);
    EXPECT_EQ(Names(), (std::set<std::string>{c.kept, "long.feed"})) << "nothing left beside it";
  }
}

// On a full disk the room that the new contents need cannot be had, and they are not begun
// over the old ones, which stay whole. The disk is a file system of 4 KiB, mounted in a mount
// namespace of the test's own.
TEST_F(Folder, OnAFullDiskTheOldContentsStayWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  fs::create_directory(Path("disk"));
  testsupport::RunOptions run;
  run.argv = {
      "/usr/bin/unshare",
      "--mount",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "mount -t tmpfs -o size=4k tmpfs \"$0\" || exit 99; printf '%s' \"$3\" > "
      "\"$0\"/panel.vcd; \"$1\" --fast --vcd \"$0\"/panel.vcd < \"$2\"; echo \"status $?\"; "
      "cat \"$0\"/panel.vcd",
      Path("disk"),
      BuiltProgram("lcdtext-sim"),
      kDemo,
      kOld};
  run.timeoutSeconds = 30;
  RunResult result = testsupport::Run(run);
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(result.err, "lcdtext-sim: " + Path("disk") + "/panel.vcd: No space left on device\n");
  EXPECT_EQ(result.out.substr(result.out.find("status ")), "status 5\n" + kOld);
}

// A limit on the size of files (ulimit -f, which sets the soft and the hard limit) is the user's
// limit on what lcdtext-sim writes, and on nothing else: a run that writes no file runs however
// small it is, and an output that would grow past it is an output error, with a file's old
// contents kept whole. A run that fails with no file written ("record ring: File too large",
// status 127) counts the simulator's own memory against it.
TEST_F(Folder, ALimitOnTheSizeOfFilesStopsOnlyAnOutputThatGrowsPastIt) {
  struct Case {
    const char* what;
    rlim_t limit;  // bytes
    std::vector<std::string> options;
    std::string stdoutFile;  // standard output goes to this file (> file); empty: a pipe
    int status;
    std::string err;
    std::string out;     // on the pipe
    std::string inFile;  // how the file of --svg or --vcd, or of standard output, begins
  };
  const std::string screen = testsupport::DemoScreen();
  const std::vector<Case> cases = {
      {"ulimit -f 1024, the screen on a pipe",
       1 << 20,
       {"--fast", "--screen"},
       "",
       0,
       "",
       screen,
       ""},
      {"ulimit -f 1", 1024, {"--fast", "--screen"}, "", 0, "", screen, ""},
      {"ulimit -f 0", 0, {"--fast"}, "", 0, "", screen, ""},
      {"ulimit -f 1024, the screen into a file within it",
       1 << 20,
       {"--fast", "--screen"},
       "screen.txt",
       0,
       "",
       "",
       screen},
      {"ulimit -f 1024, a picture within it",
       1 << 20,
       {"--fast", "--svg", Path("panel.svg")},
       "",
       0,
       "",
       screen,
       "<?xml"},
      {"ulimit -f 1, a waveform past it",
       1024,
       {"--fast", "--vcd", Path("panel.vcd")},
       "",
       kOutputError,
       "lcdtext-sim: " + Path("panel.vcd") + ": File too large\n",
       "",
       kOld},
      {"ulimit -f 1, the trace into a file past it",
       1024,
       {"--fast", "--trace"},
       "trace.txt",
       kOutputError,
       "lcdtext-sim: standard output: File too large\n",
       "",
       "20000 I 0x38\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty();
    Put("panel.vcd", kOld);
    testsupport::RunOptions run = testsupport::SimOptions(c.options);
    run.stdinPath = kDemo;
    std::string stdoutPath = c.stdoutFile.empty() ? "" : Path(c.stdoutFile);
    run.inChild = [limit = c.limit, stdoutPath] {
      if (!stdoutPath.empty()) {
        int file = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(99);
        close(file);
      }
      rlimit both{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &both) != 0) _exit(99);
    };
    RunResult result = testsupport::Run(run);
    EXPECT_EQ(result.status, c.status) << Visible(result.err);
    EXPECT_EQ(Visible(result.err), Visible(c.err));
    EXPECT_EQ(result.out, c.out);
    if (c.inFile.empty()) continue;
    std::string file = !stdoutPath.empty()       ? stdoutPath
                       : c.options[1] == "--svg" ? Path("panel.svg")
                                                 : Path("panel.vcd");
    EXPECT_EQ(FileContents(file).rfind(c.inFile, 0), 0u) << Visible(FileContents(file));
  }
}

// The records lcdtext-sim shares with the program need a shared memory segment, which the
// system's own limits on shared memory can refuse: the message names the limit and its value,
// with a status of its own (6), before any file is touched. The limits are set in an IPC
// namespace of the test's own.
TEST_F(Folder, WhereTheSystemsLimitsLeaveNoRoomForTheRecordsTheMessageNamesTheLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "setting limits in an IPC namespace needs root";
  struct Case {
    const char* setting;  // under /proc/sys/kernel
    const char* value;
    std::string said;  // how the message begins
  };
  const std::vector<Case> cases = {
      {"shmmax", "1048576",
       "lcdtext-sim: record ring: the system's limit on a shared memory segment, kernel.shmmax, "
       "is 1048576 bytes; the ring needs "},
      {"shmall", "1",
       "lcdtext-sim: record ring: no room within the system's limits on shared memory, "
       "kernel.shmall (1 pages in all) and kernel.shmmni ("},
      {"shmmni", "0",
       "lcdtext-sim: record ring: no room within the system's limits on shared memory, "
       "kernel.shmall ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kernel.") + c.setting + " = " + c.value);
    folder_.Empty();
    testsupport::RunOptions run;
    run.argv = {"/usr/bin/unshare",
                "--ipc",
                "/bin/sh",
                "-c",
                "echo \"$0\" > /proc/sys/kernel/\"$1\" || exit 99; exec \"$2\" --fast --vcd \"$3\" "
                "< \"$4\"",
                c.value,
                c.setting,
                BuiltProgram("lcdtext-sim"),
                Path("panel.vcd"),
                kDemo};
    run.timeoutSeconds = 30;
    RunResult result = testsupport::Run(run);
    EXPECT_EQ(result.status, 6) << Visible(result.err);
    EXPECT_EQ(result.err.rfind(c.said, 0), 0u) << Visible(result.err);
    EXPECT_TRUE(result.err.ends_with(" bytes\n")) << Visible(result.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Names(), std::set<std::string>{}) << "no file made";
  }
}

// The file that a name leads to is written, as `>` writes it: through a symbolic link, one
// that leads nowhere yet too (the file it names is made), and in place, so that every hard
// link to it shows the new contents.
TEST_F(Folder, TheFileANameLeadsToIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string name;                  // given to --vcd
    std::vector<std::string> showing;  // the names that show the waveform afterwards
    std::string link;                  // a symbolic link that stays one, if any
  };
  const std::vector<Case> cases = {
      {"a file with a second hard link",
       [&] {
         Put("a.vcd", kOld);
         ASSERT_EQ(link(Path("a.vcd").c_str(), Path("b.vcd").c_str()), 0);
       },
       "a.vcd",
       {"a.vcd", "b.vcd"},
       ""},
      {"a symbolic link to a file",
       [&] {
         Put("target.vcd", kOld);
         ASSERT_EQ(symlink("target.vcd", Path("link.vcd").c_str()), 0);
       },
       "link.vcd",
       {"target.vcd"},
       "link.vcd"},
      {"a symbolic link that leads nowhere yet",
       [&] { ASSERT_EQ(symlink("target.vcd", Path("link.vcd").c_str()), 0); },
       "link.vcd",
       {"target.vcd"},
       "link.vcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty();
    c.setUp();
    struct stat before {};
    bool existed = stat(Path(c.showing[0]).c_str(), &before) == 0;
    RunResult run = RunOnFile({"--fast", "--vcd", Path(c.name)});
    ASSERT_EQ(run.status, 0) << Visible(run.err);
    for (const std::string& name : c.showing) {
      EXPECT_TRUE(IsWaveform(FileContents(Path(name)))) << name;
      struct stat after {};
      ASSERT_EQ(stat(Path(name).c_str(), &after), 0) << name;
      if (existed) {
        EXPECT_EQ(after.st_ino, before.st_ino) << name << " is the same file";
      }
    }
    struct stat link {};
    if (!c.link.empty()) {
      ASSERT_EQ(lstat(Path(c.link).c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode)) << c.link << " is still a symbolic link";
    }
  }
}

// lcdtext-sim as the build lays it out (bin/lcdtext-sim, its copy of lcdtext and the emulator
// library in the library folder beside bin/), copied to a folder that every user may enter, for
// a test that runs it as another user. A clone in a private home (mode 0700, as root's is)
// keeps the build's own out of that user's reach: exec fails (status 127) before lcdtext-sim
// has done anything the test looks at.
class CopyForEveryone {
 public:
  CopyForEveryone() {
    if (root_.empty()) return;
    fs::path library =
        fs::path(testsupport::BuiltLibrary("lcdtext-sim/libpanelemu.so")).parent_path();
    std::error_code error;
    fs::create_directories(root_ / "bin", error);
    fs::create_directories(root_ / SIM_TEST_PKGLIBDIR, error);
    fs::copy_file(BuiltProgram("lcdtext-sim"), root_ / "bin/lcdtext-sim", error);
    fs::copy(library, root_ / SIM_TEST_PKGLIBDIR, error);
    // Whatever the umask made of them: folders that all may enter, programs that all may run.
    for (const auto& entry : fs::recursive_directory_iterator(root_, error))
      fs::permissions(entry.path(), fs::perms(0755), error);
  }
  CopyForEveryone(const CopyForEveryone&) = delete;
  CopyForEveryone& operator=(const CopyForEveryone&) = delete;

  // The copied lcdtext-sim, when all of it is there.
  std::string Program() const {
    fs::path program = root_ / "bin/lcdtext-sim";
    bool whole = !root_.empty() && fs::exists(program) &&
                 fs::exists(root_ / SIM_TEST_PKGLIBDIR / "lcdtext") &&
                 fs::exists(root_ / SIM_TEST_PKGLIBDIR / "libpanelemu.so");
    return whole ? program.string() : "";
  }

 private:
  testsupport::TempDir folder_{testsupport::TempDir::Reach::kEveryUser};
  fs::path root_ = folder_.path();
};

// Whose a file is, and who may write it, stay as they were: root writing another user's file
// leaves it that user's, with its mode; a user may write a file that is not theirs where its
// mode lets them, in a sticky folder too; and a file that the user may not write is refused
// before anything runs, as `>` refuses it.
TEST_F(Folder, AFileKeepsItsOwnerAndModeAndOneThatCannotBeWrittenIsRefusedFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "runs lcdtext-sim as another user, which needs root";
  constexpr uid_t kOther = 65534;  // nobody
  CopyForEveryone copy;
  ASSERT_FALSE(copy.Program().empty()) << "lcdtext-sim could not be copied for another user";
  struct Case {
    const char* what;
    std::string name;  // the file, given to --vcd
    uid_t owner;
    mode_t mode;
    bool asOther;         // lcdtext-sim runs as kOther instead of root
    std::string refusal;  // the reason it gives before the run; empty: the file is written
  };
  const std::vector<Case> cases = {
      {"another user's file, written by root", "theirs.vcd", kOther, 0640, false, ""},
      {"root's file that all may write, in a sticky folder, written by another user",
       "sticky/root.vcd", 0, 0666, true, ""},
      // Both in folders that the user may write, where a file could be made in their place.
      {"a read-only file of the user's own", "own/mine.vcd", kOther, 0444, true,
       "Permission denied"},
      {"root's file that only root may write", "sticky/root.vcd", 0, 0644, true,
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Empty();
    fs::create_directory(Path("sticky"));
    chmod(Path("sticky").c_str(), 01777);
    fs::create_directory(Path("own"));
    ASSERT_EQ(chown(Path("own").c_str(), kOther, kOther), 0);
    Put(c.name, kOld);
    ASSERT_EQ(chown(Path(c.name).c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(Path(c.name).c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &before), 0);
    testsupport::RunOptions run =
        testsupport::SimOptions({"--fast", "--screen", "--vcd", Path(c.name)});
    run.stdinPath = kDemo;
    if (c.asOther) {
      run.argv[0] = copy.Program();
      run.inChild = [] {
        if (setgroups(0, nullptr) != 0 || setgid(kOther) != 0 || setuid(kOther) != 0) _exit(99);
      };
    }
    RunResult result = testsupport::Run(run);
    struct stat after {};
    ASSERT_EQ(stat(Path(c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    if (c.refusal.empty()) {
      EXPECT_EQ(result.status, 0) << Visible(result.err);
      EXPECT_TRUE(IsWaveform(FileContents(Path(c.name))));
      continue;
    }
    EXPECT_EQ(result.status, 2) << Visible(result.err);
    EXPECT_EQ(result.err, "lcdtext-sim: " + Path(c.name) + ": " + c.refusal + "\n");
    EXPECT_EQ(result.out, "") << "nothing ran";
    EXPECT_EQ(FileContents(Path(c.name)), kOld);
  }
}

// Ctrl-C, or a request to end (SIGINT, SIGTERM or SIGHUP sent to lcdtext-sim), ends the run as
// the end of its feed would: the views are written, the files too, with what the panel went
// through up to then, so that a feed that never ends gives its waveform. Only SIGKILL, which
// no program can answer, leaves the old contents as they were.
TEST_F(Folder, AStoppedRunWritesItsFilesAndAKilledOneLeavesThemAsTheyWere) {
  struct Case {
    int signal;
    bool written;
  };
  for (const Case& c :
       {Case{SIGINT, true}, Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGKILL, false}}) {
    SCOPED_TRACE(strsignal(c.signal));
    folder_.Empty();
    Put("panel.vcd", kOld);
    Put("panel.svg", kOld);
    struct stat before {};
    ASSERT_EQ(stat(Path("panel.vcd").c_str(), &before), 0);
    std::string fifo = Path("feed");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int feed = open(fifo.c_str(), O_RDWR);  // held open: the program waits for more
    ASSERT_GE(feed, 0);
    std::string demo = testsupport::DemoFeed();
    ASSERT_EQ(write(feed, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
    std::string pidFile = Path("pid");
    // Stopped once lcdtext has taken its first line, with the rest of the run ahead of it: at
    // the real pace, seconds of it, and the feed is held open. A run that never gets that far
    // ends at its timeout, and fails.
    std::thread stopper([&] {
      for (int tries = 0; tries < 3000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int unread = 0;
        pid_t sim = 0;
        std::ifstream(pidFile) >> sim;
        if (ioctl(feed, FIONREAD, &unread) == 0 && unread < static_cast<int>(demo.size()) &&
            sim > 0) {
          kill(sim, c.signal);
          return;
        }
      }
    });
    testsupport::RunOptions run;
    run.argv = {"/bin/sh",
                "-c",
                "echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"; exec \"$1\" --vcd \"$2\" "
                "--animation \"$4\" < \"$3\"",
                pidFile,
                BuiltProgram("lcdtext-sim"),
                Path("panel.vcd"),
                fifo,
                Path("panel.svg")};
    run.stdinPath = "/dev/null";
    run.timeoutSeconds = 30;
    // As from a terminal: lcdtext-sim keeps ignoring an interrupt that it was started ignoring.
    run.defaultSignals = {SIGINT, SIGTERM, SIGHUP};
    RunResult result = testsupport::Run(run);
    stopper.join();
    close(feed);
    EXPECT_EQ(result.status, 128 + c.signal) << Visible(result.err);
    std::string contents = FileContents(Path("panel.vcd"));
    std::string animation = FileContents(Path("panel.svg"));
    if (c.written) {
      EXPECT_TRUE(IsWaveform(contents));
      EXPECT_TRUE(HasChangesAfterTheStart(contents)) << "what the panel went through";
      EXPECT_TRUE(IsAnimation(animation)) << animation.substr(0, 200);
    } else {
      EXPECT_EQ(contents, kOld);
      EXPECT_EQ(animation, kOld);
    }
    struct stat after {};
    ASSERT_EQ(stat(Path("panel.vcd").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
  }
}

// A pseudo-terminal that a run is started on as its controlling terminal, its standard input
// and output elsewhere: a key typed there (Ctrl-C, Ctrl-\) sends its signal to the run's
// whole process group, as the kernel (si_code SI_KERNEL).
class ControllingTerminal {
 public:
  ControllingTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) name_ = ptsname(master_);
  }
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;
  ~ControllingTerminal() { close(master_); }

  bool ready() const { return !name_.empty(); }

  // For the run's child: a session of its own, whose controlling terminal this becomes as it
  // opens it. The descriptor stays open, in the run.
  void TakeInChild() const {
    setsid();
    open(name_.c_str(), O_RDWR);
  }

  // Types `key` and waits for its echo ("^C" for Ctrl-C), which the terminal writes only once
  // it has sent the key's signal.
  void Type(char key) {
    ssize_t ignored = write(master_, &key, 1);
    (void)ignored;
    const std::string echo = {'^', static_cast<char>(key + 0x40)};
    std::string shown;
    for (char c = 0; shown.find(echo) == std::string::npos && read(master_, &c, 1) == 1;)
      shown += c;
  }

 private:
  int master_ = -1;
  std::string name_;
};

// A request to end counts from the start: one that comes as the files are being opened (the
// waveform's made, the animation's yet to come), or as the program has just been started and
// lcdtext-sim has yet to make ready to pass it on, ends the run as any other, with its files
// written; from the terminal, before the program was there to have it too, as well.
// lcdtext-sim is held at that moment by a preloaded library (held_call.h) and sent the signal
// there. The program, fed from a FIFO held open, would run on for ever: only the signal ends
// it.
TEST_F(Folder, ARequestToEndAsTheRunStartsEndsItWithItsFilesWritten) {
  struct Moment {
    const char* name;
    const char* call;  // on whose return lcdtext-sim is held
    std::vector<std::string> options;
  };
  const std::vector<Moment> moments = {
      {"the program just started", "fork", {}},
      {"the files just opened", "memfd_create", {}},
      {"the trace's files just opened",
       "memfd_create",
       {"--fast", "--qemu-trace", testsupport::kSwitchTrace}},
  };
  struct Request {
    const char* name;
    int signal;
    char key;  // typed on the terminal; 0: sent to lcdtext-sim alone (kill(2))
  };
  const Request requests[] = {
      {"Ctrl-C", SIGINT, '\x03'}, {"Ctrl-\\", SIGQUIT, '\x1c'}, {"SIGINT", SIGINT, 0},
      {"SIGQUIT", SIGQUIT, 0},    {"SIGTERM", SIGTERM, 0},      {"SIGHUP", SIGHUP, 0},
  };
  std::string demo = testsupport::DemoFeed();
  int run = 0;
  for (const Moment& m : moments) {
    for (const Request& r : requests) {
      SCOPED_TRACE(std::string(m.name) + ", " + r.name);
      std::string folder = Path(std::to_string(++run));
      ASSERT_TRUE(fs::create_directory(folder));
      std::string vcd = folder + "/panel.vcd";
      std::ofstream(vcd) << kOld;
      std::string animation = folder + "/panel.svg";
      std::ofstream(animation) << kOld;
      std::string fifo = folder + "/feed";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(feed, 0);
      ASSERT_EQ(write(feed, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
      ControllingTerminal terminal;
      ASSERT_TRUE(terminal.ready());
      simtest::HeldCall held(folder, m.call);
      std::vector<std::string> options = {"--vcd", vcd, "--animation", animation};
      options.insert(options.end(), m.options.begin(), m.options.end());
      testsupport::RunOptions sim = testsupport::SimOptions(options);
      sim.stdinPath = fifo;
      sim.env = held.Env();
      sim.defaultSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
      sim.inChild = [&terminal, &r] {
        rlimit none{0, 0};  // no core of the program that a quit ends
        setrlimit(RLIMIT_CORE, &none);
        if (r.key != 0) terminal.TakeInChild();
      };
      held.WhenHeld([&terminal, &r](pid_t pid) {
        if (r.key != 0) {
          terminal.Type(r.key);
        } else {
          kill(pid, r.signal);
        }
      });
      RunResult result = testsupport::Run(sim);
      EXPECT_TRUE(held.Finish()) << "never held: " << Visible(result.err);
      close(feed);
      EXPECT_EQ(result.status, 128 + r.signal) << Visible(result.err);
      EXPECT_TRUE(IsWaveform(FileContents(vcd))) << Visible(FileContents(vcd).substr(0, 200));
      EXPECT_TRUE(IsAnimation(FileContents(animation)))
          << Visible(FileContents(animation).substr(0, 200));
    }
  }
}

// A quit ends a trace's run as it ends a program's, by status 131: raised, its default action
// would leave a core of lcdtext-sim, which did nothing wrong, where the system makes cores (the
// folder it runs in, under the kernel's plain "core" pattern). The quit comes as the files have
// just been opened (held_call.h), and the run still writes them.
TEST_F(Folder, AQuitEndsATracesRunByStatus131LeavingNoCore) {
  simtest::HeldCall held(dir_, "memfd_create");
  std::string vcd = Path("panel.vcd");
  testsupport::RunOptions sim =
      testsupport::SimOptions({"--fast", "--vcd", vcd, "--qemu-trace", testsupport::kSwitchTrace});
  sim.env = held.Env();
  sim.defaultSignals = {SIGQUIT};
  const std::string folder = dir_;
  sim.inChild = [&folder] {
    rlimit cores{RLIM_INFINITY, RLIM_INFINITY};  // as large a core as the system allows
    if (setrlimit(RLIMIT_CORE, &cores) != 0 && getrlimit(RLIMIT_CORE, &cores) == 0) {
      cores.rlim_cur = cores.rlim_max;
      setrlimit(RLIMIT_CORE, &cores);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
  };
  held.WhenHeld([](pid_t pid) { kill(pid, SIGQUIT); });
  RunResult result = testsupport::Run(sim);
  EXPECT_TRUE(held.Finish()) << "never held: " << Visible(result.err);
  EXPECT_EQ(result.status, 128 + SIGQUIT) << Visible(result.err);
  EXPECT_TRUE(IsWaveform(FileContents(vcd))) << Visible(FileContents(vcd).substr(0, 200));
  for (const std::string& name : Names())
    EXPECT_NE(name.rfind("core", 0), 0u) << name << ": a core of lcdtext-sim";
}

TEST_F(Folder, ACompleteRunPutsTheFilesInPlaceWithTheirModes) {
  Put("old.svg", "the old picture\n");
  chmod(Path("old.svg").c_str(), 0640);
  RunResult run = RunOnFile({"--fast", "--svg", Path("old.svg"), "--vcd", Path("new.vcd")});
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

// A file of more than 2 GiB (the waveform of a long run, say) is written over as any other:
// on i386 too, where the C library's default calls refuse to open it ("Value too large for
// defined data type") and stop a waveform at 2 GiB. The old file is sparse and takes no room.
TEST_F(Folder, AFileOfMoreThan2GiBIsWrittenOverAsAnyOther) {
  testsupport::RunOptions grow;
  grow.argv = {"/usr/bin/truncate", "--size=3G", Path("long.vcd")};
  ASSERT_EQ(testsupport::Run(grow).status, 0);
  RunResult run = RunOnFile({"--fast", "--vcd", Path("long.vcd")});
  EXPECT_EQ(run.status, 0) << Visible(run.err);
  struct stat file {};
  ASSERT_EQ(stat(Path("long.vcd").c_str(), &file), 0);
  ASSERT_LT(file.st_size, 1 << 20) << "the old contents beyond the new ones are cut off";
  std::string waveform = FileContents(Path("long.vcd"));
  EXPECT_TRUE(IsWaveform(waveform) && HasChangesAfterTheStart(waveform)) << waveform.substr(0, 200);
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
    RunResult run = RunOnFile(c.options, Stdout::kPipe, "/dev/null");
    EXPECT_EQ(run.status, 0) << Visible(run.err);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << Visible(run.out);
  }
  RunResult help = RunOnFile({"--help"}, Stdout::kPipe, "/dev/null");
  RunResult refused = RunOnFile({"--no-such-option"}, Stdout::kPipe, "/dev/null");
  EXPECT_NE(refused.err.find(help.out), std::string::npos)
      << "--help prints the usage that a usage error shows: " << Visible(refused.err);
  EXPECT_EQ(RunOnFile({"--version"}, Stdout::kPipe, "/dev/null").out.find('\n'),
            RunOnFile({"--version"}, Stdout::kPipe, "/dev/null").out.size() - 1)
      << "one line";
}

}  // namespace
