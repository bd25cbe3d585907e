#include "replay.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "record.h"

namespace sim {
namespace {

using panelemu::Record;
using panelemu::RecordKind;

void Apply(const Record& record, panel::Bench& bench, ReplayResult& result) {
  result.end = record.time;
  auto port = static_cast<std::uint16_t>(record.port);
  auto value = static_cast<std::uint8_t>(record.value);
  switch (record.kind) {
    case RecordKind::kHello:
      result.attached = record.value == sizeof(Record);
      break;
    case RecordKind::kOut:
      bench.Out(record.time, port, value);
      break;
    case RecordKind::kIn:
      bench.In(record.time, port, value);
      break;
    case RecordKind::kIoperm:
      bench.Ioperm(record.time, record.port, record.value, record.flags & panelemu::kIopermOn,
                   record.flags & panelemu::kIopermGranted);
      break;
    case RecordKind::kExit:
      break;
  }
}

// Hands on one read's worth of the program's standard error; at its end, stops watching it.
void ForwardProgramErrors(ReplayHooks& hooks) {
  char text[4096];
  ssize_t n = read(hooks.programErrors, text, sizeof text);
  if (n < 0 && errno == EINTR) return;
  if (n > 0) {
    hooks.onProgramErrors(std::string_view(text, static_cast<std::size_t>(n)));
    return;
  }
  close(hooks.programErrors);
  hooks.programErrors = -1;
}

// Hands on what the program's standard error holds now, without waiting for more.
void ForwardReadyProgramErrors(ReplayHooks& hooks) {
  for (;;) {
    pollfd ready{hooks.programErrors, POLLIN, 0};
    if (hooks.programErrors < 0 || poll(&ready, 1, 0) <= 0) return;
    ForwardProgramErrors(hooks);
  }
}

// The program's side of the pipe beside the ring: wake-up bytes, and its end of file.
struct Wakeups {
  int fd;
  bool ended = false;  // the program is gone: nothing more is added to the ring
};

void TakeWakeups(Wakeups& wakeups) {
  char bytes[256];
  ssize_t n = read(wakeups.fd, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR)) wakeups.ended = true;
}

// Waits at most `milliseconds` (-1: as long as it takes) for a wake-up, the program's end, its
// standard error or the terminal's typing, and serves what came; false if nothing came.
bool Await(Wakeups& wakeups, ReplayHooks& hooks, int milliseconds) {
  pollfd ready[3] = {{wakeups.ended ? -1 : wakeups.fd, POLLIN, 0},
                     {hooks.programErrors, POLLIN, 0},  // < 0: not watched
                     hooks.input ? hooks.input->Wanted() : pollfd{-1, 0, 0}};
  int n = poll(ready, 3, milliseconds);
  if (n <= 0) return n < 0 && errno == EINTR;  // a signal, to be looked at by the caller
  if (ready[0].revents != 0) TakeWakeups(wakeups);
  if (ready[1].revents != 0) ForwardProgramErrors(hooks);
  if (ready[2].revents != 0) hooks.input->Serve(ready[2].revents);
  return true;
}

// The program may wait for room in the ring, asleep on `taken`.
void MadeRoom(panelemu::Ring& ring, std::uint32_t taken) {
  ring.taken.value.store(taken);
  if (ring.libraryWaits.value.load() == 0) return;
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&ring.taken.value), FUTEX_WAKE, 1, nullptr,
          nullptr, 0);
}

}  // namespace

void ErrorStop::OnHardwareError(panel::Micros t, std::string_view text) {
  if (stopped_) return;
  stopped_ = true;
  char at[64];
  std::snprintf(at, sizeof at, "lcdtext-sim: at %" PRIu64 " us: ", t);
  report_ = at + std::string(text) + "\n";
}

void ErrorStop::Report() {
  text_.Flush();
  std::fputs(report_.c_str(), stderr);
}

// Under the virtual clock the program adds hundreds of thousands of records a second. Once the
// ring is empty the launcher waits a moment, and then takes what gathered as one block, whose
// views' output is written at once; a millisecond is far below what a view can show. Only when
// nothing came in that moment does it sleep until the program wakes it with the next record,
// or, for the live view, until the panel's clock has moved on.
ReplayResult Replay(RecordSource source, panel::Bench& bench, ErrorStop& errors,
                    ReplayHooks hooks) {
  constexpr int kGatherMilliseconds = 1;
  constexpr int kIdleMilliseconds = 40;
  ReplayResult result;
  panelemu::Ring& ring = *source.ring;
  Wakeups wakeups{source.wakeups};
  std::uint32_t taken = ring.taken.value.load();
  for (;;) {
    std::uint32_t added = ring.added.value.load(std::memory_order_acquire);
    if (added != taken) {
      bool plenty = added - taken >= panelemu::kRingRecords / 2;
      for (; taken != added; ++taken) {
        Record record = ring.records[taken % panelemu::kRingRecords];
        Apply(record, bench, result);
        if (errors.stopped()) {
          ForwardReadyProgramErrors(hooks);
          errors.Report();
          result.hardwareError = true;
          return result;
        }
      }
      MadeRoom(ring, taken);
      if (hooks.written && !hooks.written()) {
        result.outputFailed = true;
        return result;
      }
      if (!plenty) Await(wakeups, hooks, kGatherMilliseconds);
      continue;
    }
    if (wakeups.ended) break;  // the program is gone, and all it added is taken
    // Sequentially consistent, as the library's store to `added` and its look at this after
    // it: either the next record is seen here, or the library sees this and wakes the launcher.
    ring.launcherAsleep.value.store(1);
    bool quiet = ring.added.value.load() == taken;
    if (quiet && !Await(wakeups, hooks, hooks.idle ? kIdleMilliseconds : -1) && hooks.idle)
      hooks.idle();
    ring.launcherAsleep.value.store(0);  // awake: no wake-up is needed now
  }
  while (hooks.programErrors >= 0)
    ForwardProgramErrors(hooks);  // the program is gone: this ends
  return result;
}

}  // namespace sim
