// The reader of QEMU's parallel-port trace: which lines it takes, with their ports and times. A
// fault shows as a missing or extra access (a line misread or not skipped), or as a step back of
// the host's clock read as time passing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qemu_trace.h"
#include "qemu_traces.h"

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
}

}  // namespace
}  // namespace portlog
