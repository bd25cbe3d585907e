// The reader of QEMU's parallel-port trace: which lines it takes, and that the accesses
// drive the emulated panel as a program's would, with what the panel made of them recorded. A fault
// shows as a missing or extra access (a line misread or not skipped) or as a latch the panel should
// not have taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qemu_trace.h"
#include "qemu_traces.h"
#include "replayed_panel.h"

namespace portlog {
namespace {

// The firmware's probe, another of QEMU's events, then one instruction cycle for 0x38.
const std::string kLog = testsupport::QemuTrace("probe-and-one-cycle.log");

TEST(QemuTrace, ReadsEveryAccessInOrderWithItsPortAndTime) {
  auto trace = ReadQemuTrace(kLog);
  EXPECT_EQ(trace.error, "");
  const auto& accesses = trace.accesses;
  ASSERT_EQ(accesses.size(), 8u);
  EXPECT_EQ(accesses[0].direction, panel::Direction::kIn);
  EXPECT_EQ(accesses[0].port, 0x37A);
  EXPECT_EQ(accesses[0].value, 0xCC);
  EXPECT_EQ(accesses[0].wallMicros, 1797600688757554u);
  EXPECT_EQ(accesses[2].direction, panel::Direction::kOut);
  EXPECT_EQ(accesses[2].port, 0x378);
  EXPECT_EQ(accesses[2].value, 0xAA);
  EXPECT_EQ(accesses[7].wallMicros, 1797600692020100u);
}

TEST(QemuTrace, LeavesOutWhatIsNotAWholeAccessLine) {
  const std::pair<const char*, std::string> cases[] = {
      {"a last line cut short", "1@1.000001:parallel_ioport_write write [SW] addr 0x00 val 0x4"},
      {"QEMU's message glued to a cut line",
       "1@1.000001:parallel_ioport_write write [SW] addr 0x00 val 0xaa2026-12-18T13:31:48Z "
       "qemu-system-x86_64: terminating on signal 15\n"},
      {"another event", "1@1.000001:memory_region_ops_write cpu 0 addr 0x378 value 0x1\n"},
      {"no timestamp", "parallel_ioport_write write [SW] addr 0x00 val 0x41\n"},
      {"a register beyond the port",
       "1@1.000001:parallel_ioport_write write [SW] addr 0x03 val 0x1\n"},
      {"a short fraction", "1@1.0001:parallel_ioport_write write [SW] addr 0x00 val 0x41\n"},
  };
  for (const auto& [what, line] : cases) {
    SCOPED_TRACE(what);
    auto trace = ReadQemuTrace(line);
    EXPECT_TRUE(trace.accesses.empty());
    EXPECT_EQ(trace.error, "");
  }
}

// Fault guarded against: an access logged before the one above it (the host's clock stepped
// back) read as an interval of about 1.8e19 us, which the panel would take as time passing.
// The reader stops there and says why, with the line; the accesses before it stand, and one
// at the same microsecond as the one before is no step back.
TEST(QemuTrace, ReportsTimeGoingBackwardsWithTheLine) {
  const std::string stepBack =
      "4242@1797600691.999750:parallel_ioport_write write [SW] addr 0x02 val 0xcb";
  auto trace = ReadQemuTrace(
      "4242@1797600692.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n"
      "4242@1797600692.000000:parallel_ioport_write write [SW] addr 0x02 val 0xcf\n"
      "another event\n" +
      stepBack + "\n" +
      "4242@1797600693.000000:parallel_ioport_write write [SW] addr 0x02 val 0xcf\n");
  EXPECT_EQ(trace.error, "line 4: the time goes back 0.000250 s: " + stepBack);
  ASSERT_EQ(trace.accesses.size(), 2u);
  EXPECT_EQ(trace.accesses[1].wallMicros, 1797600692000000u);

  auto replayed = ReplayPanel(trace);
  EXPECT_EQ(replayed.logError, trace.error);
  EXPECT_TRUE(replayed.latches.empty()) << "the fall of E across the step back was taken";
}

// The firmware raises E and leaves it up, so the program's first cycle has no rising edge
// of its own; the panel still takes the byte as E falls, and only then.
TEST(ReplayedPanel, LatchesOnTheFallingEdgeOfEAtTheLogsClock) {
  auto replayed = ReplayPanel(ReadQemuTrace(kLog));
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
  auto replayed = ReplayPanel(ReadQemuTrace(log));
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
const std::string kParportPcProbe = testsupport::QemuTrace("parport-pc-probe.log");

TEST(ReplayedPanel, TheKernelsProbeIsADataReadThatMovesTheAddressCounter) {
  auto probed = ReplayPanel(ReadQemuTrace(kParportPcProbe));
  ASSERT_EQ(probed.strobes.size(), 1u);
  EXPECT_EQ(probed.strobes[0].wallMicros, 1797625973773293u);
  EXPECT_TRUE(probed.strobes[0].lines.RW);
  EXPECT_TRUE(probed.strobes[0].lines.RS);
  EXPECT_TRUE(probed.latches.empty());
  EXPECT_EQ(probed.hardwareErrors.rfind("read cycle: R/W was high when E fell", 0), 0u)
      << probed.hardwareErrors;
  EXPECT_EQ(probed.addressCounter, 0x01);

  auto written = ReplayPanel(ReadQemuTrace(kParportPcProbe + CycleLines(1797625975, false, 0x0C) +
                                           CycleLines(1797625976, true, 'H')));
  EXPECT_EQ(written.rows[0], " H" + std::string(18, ' '));
  EXPECT_EQ(written.addressCounter, 0x02);
}

TEST(ReplayedPanel, AnEmptyLogDrivesNothing) {
  auto replayed = ReplayPanel(ReadQemuTrace(""));
  EXPECT_TRUE(replayed.latches.empty());
  EXPECT_TRUE(replayed.strobes.empty());
  EXPECT_EQ(replayed.hardwareErrors, "");
}

}  // namespace
}  // namespace portlog
