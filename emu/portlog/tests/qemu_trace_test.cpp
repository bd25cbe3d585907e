// The reader of QEMU's parallel-port trace: which lines it takes, and that the accesses
// drive the emulated panel as a program's would. A fault shows as a missing or extra access
// (a line misread or not skipped) or as a latch the panel should not have taken.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "qemu_trace.h"

namespace portlog {
namespace {

// As QEMU 7.2's log backend writes it with -msg timestamp=on: the firmware's probe, then a
// program's instruction cycle for 0x38 (data, read control, E up with RS, E down).
const std::string kLog =
    "4242@1797600688.757554:parallel_ioport_read read [SW] addr 0x02 val 0xcc\n"
    "4242@1797600688.757718:parallel_ioport_write write [SW] addr 0x02 val 0xcc\n"
    "4242@1797600688.757725:parallel_ioport_write write [SW] addr 0x00 val 0xaa\n"
    "4242@1797600688.757728:parallel_ioport_read read [SW] addr 0x00 val 0xaa\n"
    "some other event\n"
    "4242@1797600692.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n"
    "4242@1797600692.000010:parallel_ioport_read read [SW] addr 0x02 val 0xcc\n"
    "4242@1797600692.000020:parallel_ioport_write write [SW] addr 0x02 val 0xcf\n"
    "4242@1797600692.020100:parallel_ioport_write write [SW] addr 0x02 val 0xcb\n";

TEST(QemuTrace, ReadsEveryAccessInOrderWithItsPortAndTime) {
  auto accesses = ReadQemuTrace(kLog);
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
    EXPECT_TRUE(ReadQemuTrace(line).empty());
  }
}

struct Latched final : panel::Listener {
  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override {
    latches.push_back({t, RS, byte});
  }
  void OnHardwareError(panel::Micros, std::string_view text) override { errors.emplace_back(text); }
  struct Latch {
    panel::Micros t;
    bool RS;
    std::uint8_t byte;
    bool operator==(const Latch&) const = default;
  };
  std::vector<Latch> latches;
  std::vector<std::string> errors;
};

// The firmware raises E and leaves it up, so the program's first cycle has no rising edge
// of its own; the panel still takes the byte as E falls, and only then.
TEST(QemuTrace, ReplayedAccessesLatchOnTheFallingEdgeOfE) {
  panel::Bench bench(kQemuControlAtReset);
  Latched seen;
  bench.AddListener(seen);
  Replay(ReadQemuTrace(kLog), bench);
  ASSERT_EQ(seen.latches.size(), 1u);
  EXPECT_EQ(seen.latches[0], (Latched::Latch{3'262'546, false, 0x38}));
  EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
}

TEST(QemuTrace, AnEmptyLogDrivesNothing) {
  panel::Bench bench(kQemuControlAtReset);
  Latched seen;
  bench.AddListener(seen);
  Replay(ReadQemuTrace(""), bench);
  EXPECT_TRUE(seen.latches.empty());
}

}  // namespace
}  // namespace portlog
