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
#include "trace_reader.h"

namespace portlog {

// QEMU's parallel port comes out of reset with SELECT IN and INIT set: E is high until the
// first write to the control register.
inline constexpr std::uint8_t kQemuControlAtReset = 0x0C;

// What a log holds: its accesses, in order and each at or after the one before it, and why
// the reading stopped early, if it did.
struct Trace {
  std::vector<Access> accesses;
  // Empty, or the fault and the line (TraceReader::error()): "line 12: the time goes back
  // 0.000250 s: <the line>", or a line of the port's events that holds no access as QEMU
  // writes one. The accesses up to that line are kept, nothing after it.
  std::string error;
  LogKind kind = LogKind::kNothingYet;
};

// Reads a whole log. Lines of other events, QEMU's own messages and a last line cut short are
// left out.
Trace ReadQemuTrace(std::string_view log);

// Feeds accesses to a machine one by one as they are read, the first at time 0 (the log's
// wall clock from then on); they must come in time order, as a TraceReader gives them. The
// guest's kernel granted the rights, so the port's range counts as granted from the first.
class TraceReplay {
 public:
  explicit TraceReplay(panel::Machine& machine) : machine_(machine) {}
  void Take(const Access& access);
  // The panel's time of an access: microseconds since the first.
  panel::Micros TimeOf(const Access& access) const;
  panel::Micros now() const { return now_; }  // of the last access taken
  bool started() const { return started_; }

 private:
  panel::Machine& machine_;
  bool started_ = false;
  std::uint64_t start_ = 0;
  panel::Micros now_ = 0;
};

// Feeds a whole log's accesses to the machine, as TraceReplay does, and ends the run at the
// last.
void Replay(const std::vector<Access>& accesses, panel::Machine& machine);

}  // namespace portlog
