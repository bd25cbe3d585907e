// lcdtext-sim --qemu-trace FILE, run as a user runs it on a trace that QEMU wrote: a guest ran
// the shipped lcdtext (the i386 build) on a feed, and the panel shown from the trace must be
// the one the same feed gives under the simulator. A fault shows as a screen, a picture or a
// waveform that differs, a file taken for a trace that is none (or the other way round), or a
// message or status other than the one the page gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qemu_traces.h"
#include "run_program.h"
#include "sim_run.h"
#include "temp_dir.h"
#include "vcd_edges.h"

namespace {

using testsupport::FileContents;
using testsupport::RunResult;
using testsupport::RunSim;

using testsupport::kSwitchFeed;
using testsupport::kSwitchScreen;
using testsupport::kSwitchTrace;

// Writes into a FIFO from a thread of its own, as QEMU writes its -D file into one: the open
// waits for a reader. Once the run is over, Finish takes the reader's place if none came, so
// that the thread ends whatever the run did.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes)
      : path_(std::move(path)), thread_([this, bytes] { Write(bytes); }) {}
  ~FifoWriter() { Finish(); }
  void Finish() {
    if (!thread_.joinable()) return;
    int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) close(reader);
  }

 private:
  void Write(const std::string& bytes) {
    sigset_t pipe;  // a reader gone before the end: EPIPE for this thread, not the test's end
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }

  std::string path_;
  std::thread thread_;
};

// The names in a folder under which a file was made, or opened for writing, while this watched
// it, as the kernel tells them (inotify): the events are queued as the calls are made, so once
// the program has ended they are all there to read.
class WritesIn {
 public:
  explicit WritesIn(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  }
  ~WritesIn() {
    if (fd_ >= 0) close(fd_);
  }
  WritesIn(const WritesIn&) = delete;
  WritesIn& operator=(const WritesIn&) = delete;

  bool watching() const { return fd_ >= 0; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(fd_, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0) names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

class QemuTrace : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no folder for the test's files"; }

  // A file of the test's own with these contents.
  std::string File(const std::string& name, const std::string& contents) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  testsupport::TempDir folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(QemuTrace, ShowsTheScreenTheLatchesThePictureAndTheWaveformOfTheSameFeedSimulated) {
  auto simulated = RunSim(
      {"--fast", "--trace", "--svg", dir_ + "/sim.svg", "--vcd", dir_ + "/sim.vcd"}, kSwitchFeed);
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  auto traced = RunSim({"--qemu-trace", kSwitchTrace, "--screen"});
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, kSwitchScreen);
  EXPECT_EQ(traced.err, "");

  // The latches, without their times: the guest ran at TCG's pace, not the virtual clock's.
  auto latches = RunSim({"--qemu-trace", kSwitchTrace, "--trace", "--svg", dir_ + "/trace.svg",
                         "--vcd", dir_ + "/trace.vcd"});
  ASSERT_EQ(latches.status, 0) << latches.err;
  auto untimed = [](const std::string& trace) {
    std::string kinds;
    for (const auto& line : testsupport::Lines(trace))
      kinds += line.substr(line.find(' ') + 1) + "\n";
    return kinds;
  };
  EXPECT_EQ(untimed(latches.out), untimed(simulated.out));
  EXPECT_TRUE(FileContents(dir_ + "/trace.svg") == FileContents(dir_ + "/sim.svg"));
  auto expected = testsupport::LevelsAtEdgesOfE(FileContents(dir_ + "/sim.vcd"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(testsupport::LevelsAtEdgesOfE(FileContents(dir_ + "/trace.vcd")), expected);
}

// The port as QEMU's reset leaves it (E high), the firmware's probe at time 0 of the trace's
// own clock; --control sets another reset state.
TEST_F(QemuTrace, StartsFromQemusResetStateAtTheFirstAccessUnlessControlSaysOtherwise) {
  auto io = RunSim({"--qemu-trace", kSwitchTrace, "--io"});
  ASSERT_EQ(io.status, 0) << io.err;
  auto lines = testsupport::Lines(io.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0 in 0x37A 0xCC");
  EXPECT_EQ(lines[1], "69 out 0x37A 0xCC");
  EXPECT_EQ(lines[2], "74 out 0x378 0xAA");

  auto eAtReset = [&](std::vector<std::string> control) {
    std::vector<std::string> arguments = {"--qemu-trace", kSwitchTrace, "--vcd",
                                          dir_ + "/reset.vcd"};
    arguments.insert(arguments.end(), control.begin(), control.end());
    EXPECT_EQ(RunSim(arguments).status, 0);
    std::string start = testsupport::LevelsAtStart(FileContents(dir_ + "/reset.vcd"));
    EXPECT_NE(start.find(" E="), std::string::npos) << start;
    return start.find(" E=1 ") != std::string::npos;
  };
  EXPECT_TRUE(eAtReset({}));
  EXPECT_FALSE(eAtReset({"--control", "0xC0"}));
}

// QEMU stopped while it wrote a line: not following, that line is left out (what --io shows
// is the whole lines' accesses), and it is no fault.
TEST_F(QemuTrace, LeavesOutALastLineCutShort) {
  std::string whole = FileContents(kSwitchTrace);
  std::string cut = File("cut.log", whole +
                                        "26301@1798846313.094219:parallel_ioport_write "
                                        "write [SW] addr 0x02 val 0xc");
  auto fromWhole = RunSim({"--qemu-trace", kSwitchTrace, "--io", "--screen"});
  auto fromCut = RunSim({"--qemu-trace", cut, "--io", "--screen"});
  EXPECT_EQ(fromCut.status, 0) << fromCut.err;
  EXPECT_EQ(fromCut.err, "");
  EXPECT_EQ(fromCut.out, fromWhole.out);
}

// The host's clock stepped back, or two runs' logs were joined; or a line of the port's events
// holds no access as QEMU writes one (a byte changed on the disk, an edit): the panel is shown
// as the accesses before that line left it, then the line is named, status 7.
TEST_F(QemuTrace, StopsAtALineItCannotReadPastAndNamesTheLine) {
  std::string whole = FileContents(kSwitchTrace);
  struct Case {
    const char* what;
    std::string line;
    std::string said;  // after "line 129: "
  };
  const Case cases[] = {
      {"the time going back",
       "26301@1798846300.000000:parallel_ioport_write write [SW] addr 0x00 val 0x41",
       "the time goes back 13.074219 s: "},
      {"a value that is no number",
       "26301@1798846313.074300:parallel_ioport_write write [SW] addr 0x00 val 0xzz",
       "not a parallel-port access as QEMU writes one: "},
      {"an address past the port's registers",
       "26301@1798846313.074300:parallel_ioport_write write [SW] addr 0x1f val 0x41",
       "not a parallel-port access as QEMU writes one: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = File("stopped.log", whole + c.line + "\n" + whole);
    auto shown = RunSim({"--qemu-trace", path, "--screen"});
    EXPECT_EQ(shown.status, 7);
    EXPECT_EQ(shown.out, kSwitchScreen);
    EXPECT_EQ(shown.err, "lcdtext-sim: " + path + ": line 129: " + c.said + c.line + "\n");
  }
}

// What is not a trace of the port is said so, status 2, and nothing is shown. So is an --svg, a
// --vcd or an --animation that would write over the trace (a recorded boot may be the only
// copy of a fault seen once), by its own path, a link or a hard link, and a name of a trace
// yet to be made: refused before anything is written. Nothing in the folder is made or opened
// for writing: the file is left as it was, byte for byte, and one that did not exist is not
// made.
TEST_F(QemuTrace, RefusesWhatIsNotQemusTraceOfThePort) {
  const std::string kOptions =
      "QEMU logs them with -msg timestamp=on -D FILE -trace parallel_ioport_read -trace "
      "parallel_ioport_write";
  const std::string trace = FileContents(kSwitchTrace);
  ASSERT_FALSE(trace.empty());
  const std::string path = dir_ + "/port.log";
  const std::string other = dir_ + "/output";  // another name for it, when a case makes one
  // How an output names the trace.
  enum class Naming { kItsPath, kSymbolicLink, kHardLink };
  struct Output {
    const char* option = nullptr;  // none: only the trace is named
    Naming naming = Naming::kItsPath;
  };
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // none: there is no file yet
    std::string said;  // after "lcdtext-sim: <path>: "; with an output, after "lcdtext-sim: "
    Output output = {};
  };
  auto same = [&](const char* option, const std::string& name) {
    return std::string(option) +
           " and --qemu-trace name the same file: " + (name == path ? path : name + " and " + path);
  };
  const Case cases[] = {
      {"a feed", kSwitchFeed,
       "not QEMU's trace of the parallel port: line 1 is none of QEMU's: \"1:1:One\""},
      {"a binary file",
       std::string("\x7f"
                   "ELF\x01\x01\x01\0\0\0",
                   10),
       "not QEMU's trace of the parallel port: line 1 holds binary data"},
      {"QEMU's log of other events",
       "4242@1797600688.900000:memory_region_ops_read cpu 0 addr 0x3fd value 0x60\n",
       "no parallel-port access in it: " + kOptions},
      {"an empty file", "", "no parallel-port access in it: " + kOptions},
      {"the port's events without times", "parallel_ioport_write write [SW] addr 0x00 val 0x38\n",
       "QEMU's trace of the parallel port has no times (line 1): QEMU writes them with -msg "
       "timestamp=on"},
      {"--svg naming the trace", trace, same("--svg", path), {"--svg", Naming::kItsPath}},
      {"--vcd naming the trace", trace, same("--vcd", path), {"--vcd", Naming::kItsPath}},
      {"--svg through a symbolic link to the trace",
       trace,
       same("--svg", other),
       {"--svg", Naming::kSymbolicLink}},
      {"--vcd through a symbolic link to the trace",
       trace,
       same("--vcd", other),
       {"--vcd", Naming::kSymbolicLink}},
      {"--svg as a hard link of the trace",
       trace,
       same("--svg", other),
       {"--svg", Naming::kHardLink}},
      {"--vcd as a hard link of the trace",
       trace,
       same("--vcd", other),
       {"--vcd", Naming::kHardLink}},
      {"--svg naming a trace yet to be made",
       std::nullopt,
       same("--svg", path),
       {"--svg", Naming::kItsPath}},
      {"--vcd through a link to a trace yet to be made",
       std::nullopt,
       same("--vcd", other),
       {"--vcd", Naming::kSymbolicLink}},
      {"--animation naming the trace",
       trace,
       same("--animation", path),
       {"--animation", Naming::kItsPath}},
      {"--animation as a hard link of the trace",
       trace,
       same("--animation", other),
       {"--animation", Naming::kHardLink}},
      {"--animation through a link to a trace yet to be made",
       std::nullopt,
       same("--animation", other),
       {"--animation", Naming::kSymbolicLink}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    std::filesystem::remove(other);
    if (c.contents) File("port.log", *c.contents);
    std::vector<std::string> arguments = {"--qemu-trace", path, "--screen"};
    if (c.output.option) {
      std::string name = path;
      if (c.output.naming == Naming::kSymbolicLink) {
        std::filesystem::create_symlink("port.log", other);
        name = other;
      } else if (c.output.naming == Naming::kHardLink) {
        std::filesystem::create_hard_link(path, other);
        name = other;
      }
      arguments.insert(arguments.end(), {c.output.option, name});
    }
    WritesIn writes(dir_);
    ASSERT_TRUE(writes.watching());
    auto shown = RunSim(arguments);
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err,
              "lcdtext-sim: " + (c.output.option ? std::string() : path + ": ") + c.said + "\n");
    EXPECT_EQ(writes.Names(), std::set<std::string>{}) << "made or opened for writing";
    if (c.contents) {
      EXPECT_TRUE(FileContents(path) == *c.contents) << "the file was changed";
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << "the trace was made";
    }
  }
  auto missing = RunSim({"--qemu-trace", dir_ + "/none.log"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "lcdtext-sim: " + dir_ + "/none.log: No such file or directory\n");
  auto device = RunSim({"--qemu-trace", "/dev/null", "--screen"});
  EXPECT_EQ(device.status, 2);
  EXPECT_EQ(device.out, "");
  EXPECT_EQ(device.err,
            "lcdtext-sim: /dev/null: a character device: --qemu-trace reads a file, a FIFO or a "
            "pipe (what QEMU's -D writes)\n");
}

// A log far longer than what is read of it at once, as a guest's boot writes: QEMU's other
// events first, then the port's accesses or bytes that no log holds. What the file is, is
// told before anything is shown, and the time's step back is said after the views, whatever
// block of the file it came in.
TEST_F(QemuTrace, TellsALongLogAsAShortOneWhereverTheLineThatTellsComes) {
  std::string events;
  for (int i = 0; i < 20000; ++i)
    events += "26301@1798846300." + std::to_string(100000 + i) +
              ":memory_region_ops_read cpu 0 addr 0x3fd value 0x60\n";
  const std::string back =
      "26301@1798846300.000000:parallel_ioport_write write [SW] addr 0x00 val 0x41";
  std::string stepsBack = File("back.log", events + FileContents(kSwitchTrace) + back + "\n");
  auto shown = RunSim({"--qemu-trace", stepsBack, "--screen"});
  EXPECT_EQ(shown.status, 7);
  EXPECT_EQ(shown.out, kSwitchScreen);
  EXPECT_EQ(shown.err, "lcdtext-sim: " + stepsBack +
                           ": line 20129: the time goes back 13.074219 s: " + back + "\n");

  std::string binary = File("binary.log", events + "\x01\n" + FileContents(kSwitchTrace));
  auto refused = RunSim({"--qemu-trace", binary, "--io"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "lcdtext-sim: " + binary +
                             ": not QEMU's trace of the parallel port: line 20001 holds binary "
                             "data\n");
}

// QEMU's -D written into a FIFO, or a trace given on a pipe: each is read as it comes until
// its writer closes it, and shows what the file shows.
TEST_F(QemuTrace, ReadsAFifoOrAPipeToItsEndAsItReadsTheFile) {
  const std::vector<std::string> views = {"--io", "--screen"};
  auto shown = [&](const std::string& path, const std::string& input = "") {
    std::vector<std::string> arguments = {"--qemu-trace", path};
    arguments.insert(arguments.end(), views.begin(), views.end());
    return RunSim(arguments, input);
  };
  auto fromFile = shown(kSwitchTrace);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;

  auto fromPipe = shown("/dev/stdin", FileContents(kSwitchTrace));
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_EQ(fromPipe.err, "");
  EXPECT_EQ(fromPipe.out, fromFile.out);

  std::string fifo = dir_ + "/port.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoWriter qemu(fifo, FileContents(kSwitchTrace));
  auto fromFifo = shown(fifo);
  qemu.Finish();
  EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
  EXPECT_EQ(fromFifo.err, "");
  EXPECT_EQ(fromFifo.out, fromFile.out);
}

// The kernel's parport_pc probing the port: its one fall of E is a read cycle while the port
// drives the data lines, reported as for a program, status 3, at its time since the trace's
// first access (the firmware's probe, 3.287885 s before it).
TEST_F(QemuTrace, ReportsWhatThePanelObjectsToAsForAProgram) {
  auto shown =
      RunSim({"--qemu-trace", testsupport::QemuTracePath("parport-pc-probe.log"), "--screen"});
  EXPECT_EQ(shown.status, 3);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err,
            "lcdtext-sim: at 3287885 us: read cycle: R/W was high when E fell, so the panel drove "
            "the data lines against the port, which drove them too (control bit 5 clear)\n");
}

// Standard input is not read and no program is started; --deny-ioperm has no meaning here.
TEST_F(QemuTrace, ReadsNoFeedAndRefusesDenyIoperm) {
  auto shown = RunSim({"--qemu-trace", kSwitchTrace, "--screen"}, "1:1:Feed\n0:1:screen\n");
  EXPECT_EQ(shown.out, kSwitchScreen);
  auto paced = RunSim({"--qemu-trace", kSwitchTrace, "--speed", "1000000", "--screen"});
  EXPECT_EQ(paced.status, 0) << paced.err;
  EXPECT_EQ(paced.out, kSwitchScreen);
  auto refused = RunSim({"--qemu-trace", kSwitchTrace, "--deny-ioperm"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.rfind("lcdtext-sim: --deny-ioperm has no meaning with --qemu-trace", 0), 0u)
      << refused.err;
}

}  // namespace
