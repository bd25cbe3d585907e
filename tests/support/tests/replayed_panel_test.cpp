// What the emulated panel makes of a guest's port log: the accesses drive it as a program's
// would, and what it did is recorded. A fault shows as a latch the panel should not have taken
// (or one it missed), a strobe not counted, or a row other than the panel shows.
#include "replayed_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "qemu_trace.h"
#include "qemu_traces.h"

namespace testsupport {
namespace {

// The firmware's probe, another of QEMU's events, then one instruction cycle for 0x38.
const std::string kLog = QemuTrace("probe-and-one-cycle.log");

// The firmware raises E and leaves it up, so the program's first cycle has no rising edge
// of its own; the panel still takes the byte as E falls, and only then.
TEST(ReplayedPanel, LatchesOnTheFallingEdgeOfEAtTheLogsClock) {
  auto replayed = ReplayPanel(portlog::ReadQemuTrace(kLog));
  ASSERT_EQ(replayed.latches.size(), 1u);
  EXPECT_EQ(replayed.latches[0].wallMicros, 1797600692020100u);
  EXPECT_FALSE(replayed.latches[0].RS);
  EXPECT_EQ(replayed.latches[0].byte, 0x38);
  EXPECT_EQ(replayed.strobes.size(), 1u);
  EXPECT_EQ(replayed.hardwareErrors, "");
  EXPECT_EQ(TraceText(replayed.latches), "I 0x38\n");
}

// One write cycle as lcdtext makes it, logged at `t` seconds: the byte, the control register
// read, E raised with RS set for an instruction or clear for a character, E lowered.
std::string CycleLines(int t, bool character, std::uint8_t byte) {
  char lines[512];
  unsigned control = character ? 0xC6 : 0xC7;
  std::snprintf(lines, sizeof lines,
                "1@%d.000000:parallel_ioport_write write [SW] addr 0x00 val 0x%02x\n"
                "1@%d.000010:parallel_ioport_read read [SW] addr 0x02 val 0xc0\n"
                "1@%d.000020:parallel_ioport_write write [SW] addr 0x02 val 0x%02x\n"
                "1@%d.020020:parallel_ioport_write write [SW] addr 0x02 val 0x%02x\n",
                t, byte, t, t, control, t, control & ~0x04u);
  return lines;
}

// A fall of E with R/W high is a read: the panel latches nothing, and says what it did.
TEST(ReplayedPanel, RecordsEveryStrobeTheRowsShownAndWhatThePanelObjectedTo) {
  std::string log = CycleLines(1, false, 0x38) + CycleLines(2, false, 0x0C) +
                    CycleLines(3, true, 'H') + CycleLines(4, true, 'i') +
                    "1@5.000000:parallel_ioport_write write [SW] addr 0x02 val 0xc4\n"
                    "1@5.020000:parallel_ioport_write write [SW] addr 0x02 val 0xc0\n";
  auto replayed = ReplayPanel(portlog::ReadQemuTrace(log));
  EXPECT_EQ(TraceText(replayed.latches), "I 0x38\nI 0x0C\nD 0x48\nD 0x69\n");
  ASSERT_EQ(replayed.strobes.size(), 5u);
  EXPECT_EQ(replayed.strobes[4].wallMicros, 5020000u);
  EXPECT_TRUE(replayed.strobes[4].lines.RW);
  EXPECT_FALSE(replayed.strobes[3].lines.RW);
  EXPECT_NE(replayed.hardwareErrors.find("read cycle"), std::string::npos)
      << replayed.hardwareErrors;
  EXPECT_EQ(replayed.rows[0], "Hi" + std::string(18, ' '));
  EXPECT_EQ(replayed.rows[1], std::string(20, ' '));
}

// The kernel's parport_pc probing the port as it loads (Debian's 6.1 kernel under QEMU 7.2,
// after the firmware's probe; the status reads left out). Its one fall of E, control 0x0C to
// 0x08, comes with R/W and RS high: a data read. The panel objects, since the port drives the
// data lines too, and carries it out: the address counter moves from 0x00 to 0x01, so a
// character sent without an address lands one cell on.
const std::string kParportPcProbe = QemuTrace("parport-pc-probe.log");

TEST(ReplayedPanel, TheKernelsProbeIsADataReadThatMovesTheAddressCounter) {
  auto probed = ReplayPanel(portlog::ReadQemuTrace(kParportPcProbe));
  ASSERT_EQ(probed.strobes.size(), 1u);
  EXPECT_EQ(probed.strobes[0].wallMicros, 1797625973773293u);
  EXPECT_TRUE(probed.strobes[0].lines.RW);
  EXPECT_TRUE(probed.strobes[0].lines.RS);
  EXPECT_TRUE(probed.latches.empty());
  EXPECT_EQ(probed.hardwareErrors.rfind("read cycle: R/W was high when E fell", 0), 0u)
      << probed.hardwareErrors;
  EXPECT_EQ(probed.addressCounter, 0x01);

  auto written = ReplayPanel(portlog::ReadQemuTrace(
      kParportPcProbe + CycleLines(1797625975, false, 0x0C) + CycleLines(1797625976, true, 'H')));
  EXPECT_EQ(written.rows[0], " H" + std::string(18, ' '));
  EXPECT_EQ(written.addressCounter, 0x02);
}

TEST(ReplayedPanel, AnEmptyLogDrivesNothing) {
  auto replayed = ReplayPanel(portlog::ReadQemuTrace(""));
  EXPECT_TRUE(replayed.latches.empty());
  EXPECT_TRUE(replayed.strobes.empty());
  EXPECT_EQ(replayed.hardwareErrors, "");
}

// A log read only up to a line, where the host's clock stepped back: the accesses before it
// are replayed, the fall of E across the step back is not, and why the reading stopped is kept
// for a suite to check beside what the panel did.
TEST(ReplayedPanel, ReplaysALogUpToWhereItsReadingStoppedAndKeepsWhy) {
  auto trace = portlog::ReadQemuTrace(
      "1@2.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n"
      "1@2.000010:parallel_ioport_write write [SW] addr 0x02 val 0xc7\n"
      "1@1.999990:parallel_ioport_write write [SW] addr 0x02 val 0xc3\n");
  ASSERT_NE(trace.error, "");
  auto replayed = ReplayPanel(trace);
  EXPECT_EQ(replayed.logError, trace.error);
  EXPECT_TRUE(replayed.latches.empty()) << "the fall of E across the step back was taken";
}

}  // namespace
}  // namespace testsupport
