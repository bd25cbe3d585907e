// lcdtext on a real kernel: each feed runs in a guest as root, with the port rights Debian's
// kernel grants, on QEMU's parallel port; the recorded accesses are replayed into the
// emulated panel. The bytes it latched must be lcdtext-sim --fast --trace's for the same feed,
// in order, and its rows --screen's; every phase of E lasts at least the driver's 20 ms. The
// trace shown by lcdtext-sim --qemu-trace must give the same screen, and for the demo the
// same picture and waveform. A fault shows as the first latch that differs, a screen that
// differs, or a phase too short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "demo.h"
#include "qemu_trace.h"
#include "qemu_traces.h"
#include "replayed_panel.h"
#include "same_lines.h"
#include "screen.h"
#include "sim_run.h"
#include "trace_lines.h"
#include "vcd_edges.h"
#include "vm_case.h"

namespace vmtest {
namespace {

using testsupport::Visible;

struct Feed {
  const char* name;
  std::string text;
};

void PrintTo(const Feed& feed, std::ostream* out) { *out << feed.name; }

const std::string kLongPiece(1019, 'y');  // with "2:1:" in front, a piece of 1023 characters

const Feed kFeeds[] = {
    {"Demo", testsupport::DemoFeed()},
    {"Switch", testsupport::kSwitchFeed},  // the feed of the recorded switch-i386.log
    {"Lock", "3:1:Three\n5:1:Five\n0:3:lock\n0:5:screen\n5:2:More\n3:2:Tres\n"},
    {"Unlock", "1:1:One\n3:1:Three\n0:3:lock\n0:1:screen\n0:7:unlock\n0:1:screen\n"},
    {"Cls", "0:1:screen\n1:1:One\n0:0:cls\n1:2:Two\n"},
    {"LongRow", "0:1:screen\n1:1:ABCDEFGHIJKLMNOPQRSTUVWXY\n"},
    {"EmptyRow", "0:3:screen\n3:1:Hello\n3:2:World\n3:1:\n"},
    {"CommandWithoutRowNumber", "2:1:Two\n0:2:screen\n1:1:One\n0:x:screen\n0::cls\n"},
    // The piece of 1023 characters goes to a screen not shown, the rest is a line of its own.
    {"LineOver1023", "0:1:screen\n2:1:" + kLongPiece + "1:2:split\n"},
};

// The two rows as lcdtext-sim --screen prints them.
std::string ScreenText(const testsupport::ReplayedPanel& replayed) {
  return testsupport::Screen(replayed.rows[0], replayed.rows[1]);
}

// How long E stayed high before each latch, and low after it until the next cycle raised it:
// from the times of the control-register writes around the write that lowered E.
struct Phases {
  std::vector<double> high, low;  // milliseconds
};

Phases EPhases(const std::vector<portlog::Access>& accesses) {
  constexpr std::uint8_t kE = 0x04;  // control bit 2, pin 16, not inverted
  std::vector<const portlog::Access*> control;
  for (const auto& a : accesses)
    if (a.direction == panel::Direction::kOut && a.port == 0x37A) control.push_back(&a);
  Phases phases;
  for (std::size_t i = 1; i < control.size(); ++i) {
    bool lowers = (control[i - 1]->value & kE) != 0 && (control[i]->value & kE) == 0;
    if (!lowers) continue;
    phases.high.push_back(static_cast<double>(control[i]->wallMicros - control[i - 1]->wallMicros) /
                          1000.0);
    if (i + 1 < control.size() && (control[i + 1]->value & kE) != 0) {
      phases.low.push_back(
          static_cast<double>(control[i + 1]->wallMicros - control[i]->wallMicros) / 1000.0);
    }
  }
  return phases;
}

std::string Figures(std::vector<double> ms) {
  if (ms.empty()) return "none";
  std::sort(ms.begin(), ms.end());
  char text[128];
  std::snprintf(text, sizeof text, "n=%zu median %.3f ms, min %.3f, max %.3f", ms.size(),
                ms[ms.size() / 2], ms.front(), ms.back());
  return text;
}

void ExpectAtLeast20Ms(const std::vector<double>& ms, const char* phase) {
  for (std::size_t i = 0; i < ms.size(); ++i)
    EXPECT_GE(ms[i], 20.0) << "E " << phase << " in cycle " << i + 1;
}

// The guest's trace shown by lcdtext-sim --qemu-trace: the picture at the end byte for byte as
// the feed's under the simulator, and the waveform's levels at each edge of E from the first
// fall on (vcd_edges.h says why not before it, and why not its times).
void ExpectSamePictureAndWaveform(const std::string& portLog, const std::string& feed,
                                  const std::string& dir) {
  auto simulated =
      testsupport::RunSim({"--fast", "--svg", dir + "/sim.svg", "--vcd", dir + "/sim.vcd"}, feed);
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  auto traced = testsupport::RunSim(
      {"--qemu-trace", portLog, "--svg", dir + "/trace.svg", "--vcd", dir + "/trace.vcd"}, "");
  ASSERT_EQ(traced.status, 0) << traced.err;
  EXPECT_TRUE(testsupport::FileContents(dir + "/trace.svg") ==
              testsupport::FileContents(dir + "/sim.svg"))
      << "the pictures differ: " << dir;
  auto expected = testsupport::LevelsAtEdgesOfE(testsupport::FileContents(dir + "/sim.vcd"));
  auto shown = testsupport::LevelsAtEdgesOfE(testsupport::FileContents(dir + "/trace.vcd"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(shown, expected);
}

vmguest::Guest FeedGuest(const std::string& name, Build build, const std::string& script,
                         const std::string& feed) {
  std::string error;
  auto guest = MakeGuest(
      {.name = name, .build = build, .script = script, .files = {{"feed", feed}}}, &error);
  EXPECT_TRUE(error.empty()) << error;
  guest.parallelPort = true;
  return guest;
}

using FeedParam = std::tuple<Feed, Build>;

class FeedOnRealKernel : public testing::TestWithParam<FeedParam> {};

TEST_P(FeedOnRealKernel, PanelLatchesWhatTheSimulatorLatches) {
  const auto& [feed, build] = GetParam();
  auto expected = testsupport::RunSim({"--fast", "--trace", "--screen"}, feed.text);
  ASSERT_EQ(expected.status, 0) << expected.err;
  auto expectedOutput = testsupport::SplitScreen(expected.out);

  auto guest = FeedGuest("lcdtext-" + std::string(feed.name) + "-" + BuildName(build), build,
                         "vmcase_run lcdtext lcdtext < /case/feed\n", feed.text);
  ASSERT_FALSE(guest.kernel.empty());
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  auto run = RunOf(outcome, "lcdtext");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Visible(run.err), "");

  auto trace = portlog::ReadQemuTrace(testsupport::FileContents(guest.PortLog()));
  auto replayed = testsupport::ReplayPanel(trace);
  EXPECT_EQ(replayed.logError, "");
  EXPECT_EQ(replayed.hardwareErrors, "");
  EXPECT_TRUE(testsupport::SameLines(testsupport::UntimedTrace(expectedOutput.before),
                                     testsupport::TraceText(replayed.latches)));
  EXPECT_EQ(ScreenText(replayed), expectedOutput.screen);

  auto shown = testsupport::RunSim({"--qemu-trace", guest.PortLog(), "--screen"}, "");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, expectedOutput.screen);
  EXPECT_EQ(shown.err, "");
  if (std::string(feed.name) == "Demo")
    ExpectSamePictureAndWaveform(guest.PortLog(), feed.text, guest.workDir);

  auto phases = EPhases(trace.accesses);
  EXPECT_EQ(phases.high.size(), replayed.latches.size());
  ExpectAtLeast20Ms(phases.high, "high");
  ExpectAtLeast20Ms(phases.low, "low");
  std::cout << "boot " << outcome.bootSeconds << " s, whole run " << outcome.seconds << " s, "
            << replayed.latches.size() << " latches\n"
            << "E high: " << Figures(phases.high) << "\nE low: " << Figures(phases.low) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Feeds, FeedOnRealKernel,
                         testing::Combine(testing::ValuesIn(kFeeds), testing::ValuesIn(kBuilds)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  BuildName(std::get<1>(test.param));
                         });

class RefusalOnRealKernel : public testing::TestWithParam<Build> {};

// Without CAP_SYS_RAWIO the kernel refuses ioperm: lcdtext says so and ends at the first
// line, before any cycle; the port sees nothing of it (only the firmware's probe before the
// kernel started).
TEST_P(RefusalOnRealKernel, UnprivilegedUserGetsThePermissionErrorAndNoPortAccess) {
  Build build = GetParam();
  auto guest =
      FeedGuest("lcdtext-refusal-" + BuildName(build), build,
                "vmcase_run user su nobody -s /bin/sh -c 'id; grep CapEff /proc/self/status'\n"
                "vmcase_run lcdtext su nobody -s /bin/sh -c 'exec /usr/sbin/lcdtext' "
                "< /case/feed\n",
                "1:1:Hello\n0:1:screen\n1:2:World\n");
  ASSERT_FALSE(guest.kernel.empty());
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  auto user = RunOf(outcome, "user");
  EXPECT_EQ(
      user.out,
      "uid=65534(nobody) gid=65534(nogroup) groups=65534(nogroup)\nCapEff:\t0000000000000000\n");
  auto run = RunOf(outcome, "lcdtext");
  EXPECT_EQ(Visible(run.err), "ioperm: Operation not permitted\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");

  auto trace = portlog::ReadQemuTrace(testsupport::FileContents(guest.PortLog()));
  EXPECT_EQ(trace.error, "");
  for (const auto& access : trace.accesses) {
    EXPECT_LT(access.wallMicros, outcome.beginWallMicros)
        << (access.direction == panel::Direction::kOut ? "out" : "in") << " 0x" << std::hex
        << access.port << " during the test";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, RefusalOnRealKernel, testing::ValuesIn(kBuilds),
                         [](const auto& test) { return BuildName(test.param); });

// The kernel's driver for the port, loaded as udev loads it at boot, probes the port: on this
// wiring its one fall of E is a data read (R/W and RS high), which the panel objects to (the
// port drives the data lines too) and carries out all the same: the address counter moves on
// from 0x00, and nothing is latched.
TEST(ParportPcOnRealKernel, ItsProbeIsADataReadThatMovesThePanelsAddressCounter) {
  std::string error;
  // No script: the guest loads the module and ends.
  auto guest = MakeGuest({.name = "parport_pc-probe",
                          .build = Build::kX86_64,
                          .script = "",
                          .modules = {"parport_pc"}},
                         &error);
  ASSERT_TRUE(error.empty()) << error;
  guest.parallelPort = true;
  auto outcome = vmguest::Boot(guest);
  ASSERT_TRUE(outcome.ok()) << outcome.failure;
  auto replayed =
      testsupport::ReplayPanel(portlog::ReadQemuTrace(testsupport::FileContents(guest.PortLog())));
  ASSERT_EQ(replayed.strobes.size(), 1u) << "falls of E";
  EXPECT_TRUE(replayed.strobes[0].lines.RW);
  EXPECT_TRUE(replayed.strobes[0].lines.RS);
  EXPECT_TRUE(replayed.latches.empty());
  EXPECT_EQ(replayed.hardwareErrors.rfind("read cycle: R/W was high when E fell", 0), 0u)
      << replayed.hardwareErrors;
  EXPECT_EQ(std::count(replayed.hardwareErrors.begin(), replayed.hardwareErrors.end(), '\n'), 1);
  EXPECT_EQ(replayed.addressCounter, 0x01);
}

}  // namespace
}  // namespace vmtest
