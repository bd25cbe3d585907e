// lcdtext-sim --qemu-trace FILE on a terminal, as a person watches a guest's panel: the file
// followed as QEMU writes it. A follower that reads only to the end it found at the start
// never shows the second step; one that misses a file made or cut back anew keeps waiting, or
// keeps the last run's panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "qemu_traces.h"
#include "run_program.h"
#include "tmux_pane.h"

namespace {

using simtest::Pane;
using testsupport::BuiltProgram;
using testsupport::FileContents;

using testsupport::kSwitchTrace;
const std::string kOne = simtest::GlassRow("One");
const std::string kTwo = simtest::GlassRow("Two");
const std::string kLower = simtest::GlassRow("Lower");

// The trace up to screen 2's clear, when the panel shows screen 1, and the rest.
struct Steps {
  std::string first, second;
};
Steps SplitAtTheSecondClear(const std::string& log) {
  const std::string clear = "addr 0x00 val 0x01\n";
  std::size_t at = log.find(clear);
  at = log.find(clear, at + clear.size());
  at = log.rfind('\n', at) + 1;
  return {log.substr(0, at), log.substr(at)};
}

void Append(const std::string& path, const std::string& bytes, int flags = O_APPEND) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The host's clock, as QEMU stamps its lines: microseconds since the epoch.
std::uint64_t HostMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A line of QEMU's log stamped `micros`: "26301@<s>.<us>:<event>".
std::string Stamped(std::uint64_t micros, const std::string& event) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp,
                "26301@%llu.%06llu:", static_cast<unsigned long long>(micros / 1000000),
                static_cast<unsigned long long>(micros % 1000000));
  return stamp + event + "\n";
}

// The log as QEMU would have written it had its first line come at `firstMicros`.
std::string StampedFrom(std::uint64_t firstMicros, const std::string& log) {
  std::string moved;
  std::optional<std::uint64_t> shift;
  for (const auto& line : testsupport::Lines(log)) {
    std::size_t at = line.find('@'), colon = line.find(':');
    std::uint64_t micros = std::stoull(line.substr(at + 1, colon - at - 8)) * 1000000 +
                           std::stoull(line.substr(colon - 6, 6));
    if (!shift) shift = firstMicros - micros;
    moved += Stamped(micros + *shift, line.substr(colon + 1));
  }
  return moved;
}

// What the status line under the live panel says: the panel's time in milliseconds, the
// cycles so far.
std::optional<std::uint64_t> ShownMilliseconds(const std::string& screen) {
  std::smatch time;
  if (!std::regex_search(screen, time, std::regex(" ([0-9]+)\\.([0-9]{3}) s "))) return {};
  return std::stoull(time[1]) * 1000 + std::stoull(time[2]);
}
std::string Cycles(std::size_t count) { return " " + std::to_string(count) + " cycles"; }

class LiveTrace : public Pane {
 protected:
  // The pane wide enough for a status line that names the log, wherever the test's folder is.
  void Follow() {
    int columns = std::max(80, 60 + static_cast<int>(log_.size()));
    Start(BuiltProgram("lcdtext-sim") + " --qemu-trace " + log_, {}, columns);
  }
  // Ctrl-C ends the run as it ends a program's, with the terminal handed back.
  void ExpectEndedByCtrlC() {
    Tmux({"send-keys", "C-c"});
    ASSERT_TRUE(WaitFor("EXIT=130")) << Screen();
    EXPECT_EQ(Show("#{cursor_flag}"), "1") << "the cursor is shown again";
  }
  std::string log_;  // set by each test, in the pane's folder
  Steps steps_ = SplitAtTheSecondClear(FileContents(kSwitchTrace));
};

// The first step ends in a line cut short, as QEMU's buffered writes can leave it.
TEST_F(LiveTrace, ShowsWhatIsThereAtOnceAndTheRestAsItIsWritten) {
  log_ = dir_ + "/port.log";
  ASSERT_FALSE(steps_.second.empty());
  std::size_t cut = steps_.second.find('\n') / 2;
  Append(log_, steps_.first + steps_.second.substr(0, cut));
  Follow();
  ASSERT_TRUE(WaitFor(kOne)) << Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Screen().find(kTwo), std::string::npos) << Screen();
  Append(log_, steps_.second.substr(cut));
  ASSERT_TRUE(WaitFor(kLower)) << Screen();
  EXPECT_NE(Screen().find(kTwo), std::string::npos) << Screen();
  ExpectEndedByCtrlC();
}

// Started before QEMU: the file is waited for, then QEMU's log with no access yet, then the
// accesses as they come.
TEST_F(LiveTrace, WaitsForAFileMadeAfterItStartedAndForItsFirstAccess) {
  log_ = dir_ + "/port.log";
  Follow();
  ASSERT_TRUE(WaitFor("waiting for " + log_)) << Screen();
  Append(log_, "26301@1798846309.100000:memory_region_ops_read cpu 0 addr 0x3fd value 0x60\n");
  ASSERT_TRUE(WaitFor("waiting for a parallel-port access in " + log_)) << Screen();
  Append(log_, FileContents(kSwitchTrace));
  ASSERT_TRUE(WaitFor(kLower)) << Screen();
  EXPECT_EQ(Screen().find("waiting"), std::string::npos) << Screen();
  ExpectEndedByCtrlC();
}

// QEMU started anew opens its -D file truncated: the panel is followed from its power-on,
// not from where the last run left it; a new file under the name (a new inode) as well.
TEST_F(LiveTrace, FollowsALogCutBackOrReplacedAnewFromAPanelAtPowerOn) {
  log_ = dir_ + "/port.log";
  Append(log_, FileContents(kSwitchTrace));
  Follow();
  ASSERT_TRUE(WaitFor(kLower)) << Screen();
  Append(log_, steps_.first, O_TRUNC);
  ASSERT_TRUE(WaitFor(kOne)) << Screen();
  EXPECT_EQ(Screen().find(kLower), std::string::npos) << Screen();

  std::string replacement = dir_ + "/new.log";
  Append(replacement, FileContents(kSwitchTrace));
  ASSERT_EQ(rename(replacement.c_str(), log_.c_str()), 0);
  ASSERT_TRUE(WaitFor(kLower)) << Screen();
  ExpectEndedByCtrlC();
}

// The time counts from the firmware's probe by the host's clock that QEMU stamps, started
// before QEMU or long after it: a viewer started 40 s after the first access says at least
// that at once, and an access that comes later finds the time it shows, not one ahead of it.
// The upper bounds are the host's clock read after each look at the pane.
TEST_F(LiveTrace, SaysTheTimeSinceTheFirstAccessByTheHostsClockWheneverItStarted) {
  log_ = dir_ + "/port.log";
  std::size_t latched =
      testsupport::Lines(
          simtest::Launch({BuiltProgram("lcdtext-sim"), "--qemu-trace", kSwitchTrace, "--trace"},
                          "/dev/null")
              .out)
          .size();
  ASSERT_GT(latched, 0u);
  const std::uint64_t first = HostMicros() - 40'000'000;
  Append(log_, StampedFrom(first, FileContents(kSwitchTrace)));
  Follow();
  auto shownWithLatches = [&](std::size_t count) {
    return [count](const std::string& screen) {
      return screen.find(kLower) != std::string::npos &&
             screen.find(Cycles(count)) != std::string::npos;
    };
  };
  ASSERT_TRUE(WaitUntil(shownWithLatches(latched))) << Screen();
  std::optional<std::uint64_t> before = ShownMilliseconds(Screen());
  std::uint64_t beforeAtMost = (HostMicros() - first) / 1000;
  ASSERT_TRUE(before) << Screen();
  EXPECT_GE(*before, 40'000u) << Screen();
  EXPECT_LE(*before, beforeAtMost) << Screen();

  // A clear display, the instruction latched now.
  std::uint64_t now = HostMicros();
  Append(log_, Stamped(now, "parallel_ioport_write write [SW] addr 0x00 val 0x01") +
                   Stamped(now + 5, "parallel_ioport_write write [SW] addr 0x02 val 0xcb") +
                   Stamped(now + 10, "parallel_ioport_write write [SW] addr 0x02 val 0xcf") +
                   Stamped(now + 15, "parallel_ioport_write write [SW] addr 0x02 val 0xcb"));
  ASSERT_TRUE(WaitFor(Cycles(latched + 1))) << Screen();
  std::optional<std::uint64_t> after = ShownMilliseconds(Screen());
  std::uint64_t afterAtMost = (HostMicros() - first) / 1000;
  ASSERT_TRUE(after) << Screen();
  EXPECT_GE(*after, std::max<std::uint64_t>(*before, (now - first) / 1000)) << Screen();
  EXPECT_LE(*after, afterAtMost) << Screen();
  ExpectEndedByCtrlC();
}

// What is known at the start not to be shown is said alone, with no panel drawn above it.
TEST_F(LiveTrace, RefusesAFileKnownAtTheStartToBeNoTraceWithoutDrawingThePanel) {
  struct Case {
    const char* what;
    std::string name;
    std::string said;  // after "lcdtext-sim: <path>: "
  };
  const Case cases[] = {
      {"a feed", "feed",
       "not QEMU's trace of the parallel port: line 1 is none of QEMU's: \"1:1:One\""},
      {"a directory", "folder", "Is a directory"},
  };
  Append(dir_ + "/feed", testsupport::kSwitchFeed);
  ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_ = dir_ + "/" + c.name;
    Follow();
    ASSERT_TRUE(WaitFor("EXIT=2")) << Screen();
    std::string screen = Tmux({"capture-pane", "-p", "-J"}).out;  // the message's lines joined
    EXPECT_NE(screen.find("lcdtext-sim: " + log_ + ": " + c.said), std::string::npos) << screen;
    EXPECT_EQ(screen.find("│"), std::string::npos) << "a panel was drawn:\n" << screen;
  }
}

// QEMU's -D written into a FIFO: the viewer waits for its writer, follows what comes, and ends
// when the writer closes it, the panel left as the last access left it.
TEST_F(LiveTrace, FollowsAFifoAsItIsWrittenUntilItsWriterClosesIt) {
  log_ = dir_ + "/port.log";
  ASSERT_EQ(mkfifo(log_.c_str(), 0600), 0);
  Follow();
  ASSERT_TRUE(WaitFor("waiting for a writer to open " + log_)) << Screen();
  // The viewer holds the FIFO open for reading: the writer's open does not wait.
  int writer = open(log_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0) << log_;
  ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0);
  auto written = [&](const std::string& bytes) {
    return write(writer, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
  ASSERT_TRUE(written(steps_.first));
  ASSERT_TRUE(WaitFor(kOne)) << Screen();
  ASSERT_TRUE(written(steps_.second));
  ASSERT_TRUE(WaitFor(kLower)) << Screen();
  close(writer);
  ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
  EXPECT_NE(Screen().find(kLower), std::string::npos) << Screen();
  EXPECT_EQ(Show("#{cursor_flag}"), "1") << "the cursor is shown again";
}

}  // namespace
