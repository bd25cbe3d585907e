// Turns a recorded port log into the emulated panel's input: QEMU's trace of its parallel
// port (the parallel_ioport_read/parallel_ioport_write events, logged with -msg
// timestamp=on) replayed into a panel::Machine, as lcdtext-sim replays a program's accesses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "machine.h"

namespace portlog {

// QEMU's parallel port comes out of reset with SELECT IN and INIT set: E is high until the
// first write to the control register.
inline constexpr std::uint8_t kQemuControlAtReset = 0x0C;

struct Access {
  std::uint64_t wallMicros = 0;  // the host's wall clock when the access ran, in microseconds
  panel::Direction direction = panel::Direction::kOut;
  std::uint16_t port = 0;  // 0x378-0x37A
  std::uint8_t value = 0;  // written, or read
};

// What a log holds: its accesses, in order and each at or after the one before it, and why
// the reading stopped early, if it did.
struct Trace {
  std::vector<Access> accesses;
  // Empty, or the fault and the line: "line 12: the time goes back 0.000250 s: <the line>".
  // The host's clock stepped back (or the log is not one run's): the accesses up to that
  // line are kept, nothing after it, since no interval across the step can be known.
  std::string error;
};

// Reads a log. Lines of other events, QEMU's own messages and a last line cut short are
// left out.
Trace ReadQemuTrace(std::string_view log);

// Feeds the accesses to the machine, the first at time 0; they must be in time order, as a
// Trace holds them. The guest's kernel granted the rights, so the port's range counts as
// granted from the start.
void Replay(const std::vector<Access>& accesses, panel::Machine& machine);

}  // namespace portlog
