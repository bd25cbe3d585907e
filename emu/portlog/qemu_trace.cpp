/*
 * Reads a whole log into a Trace in one pass, and replays accesses into a machine on a clock that
 * starts at the first one.
 */
#include "qemu_trace.h"

#include "port_space.h"

namespace portlog {

Trace ReadQemuTrace(std::string_view log) {
  Trace trace;
  TraceReader reader;
  reader.Feed(log, trace.accesses);
  reader.End();
  trace.error = reader.error();
  trace.kind = reader.kind();
  return trace;
}

panel::Micros TraceReplay::TimeOf(const Access& access) const {
  return started_ ? access.wallMicros - start_ : 0;
}

void TraceReplay::Take(const Access& access) {
  // start_ is set before TimeOf uses it, so the first access falls at 0 and one 250 microseconds
  // later at 250. The grant comes before Access, or the machine would refuse the port.
  if (!started_) {
    started_ = true;
    start_ = access.wallMicros;
    machine_.Ioperm(0, panel::PortSpace::kParallelBase, 3, true, true);
  }
  now_ = TimeOf(access);
  machine_.Access(now_, access.direction, access.port, access.value);
}

void Replay(const std::vector<Access>& accesses, panel::Machine& machine) {
  if (accesses.empty()) return;
  TraceReplay replay(machine);
  for (const auto& access : accesses)
    replay.Take(access);
  machine.End(replay.now());
}

}  // namespace portlog
