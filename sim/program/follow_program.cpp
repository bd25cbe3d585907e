#include "follow_program.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "record.h"
#include "ring_reader.h"

namespace sim {
namespace {

using protocol::Record;
using protocol::RecordKind;
using ring::RingReader;

void Apply(const Record& record, panel::Machine& machine, Followed& result) {
  result.end = record.time;
  switch (record.kind) {
    case RecordKind::kHello:
      result.attached = record.value == sizeof(Record);
      break;
    case RecordKind::kOut:
    case RecordKind::kIn:
      machine.Access(
          record.time,
          record.kind == RecordKind::kOut ? panel::Direction::kOut : panel::Direction::kIn,
          static_cast<std::uint16_t>(record.port), static_cast<std::uint8_t>(record.value));
      break;
    case RecordKind::kIoperm:
      machine.Ioperm(record.time, record.port, record.value, record.flags & protocol::kIopermOn,
                     record.flags & protocol::kIopermGranted);
      break;
    case RecordKind::kExit:
      break;
  }
}

// Hands on one read's worth of the program's standard error; at its end, stops watching it.
void ForwardProgramErrors(FollowHooks& hooks) {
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
void ForwardReadyProgramErrors(FollowHooks& hooks) {
  for (;;) {
    pollfd ready{hooks.programErrors, POLLIN, 0};
    if (hooks.programErrors < 0 || poll(&ready, 1, 0) <= 0) return;
    ForwardProgramErrors(hooks);
  }
}

// Waits at most `milliseconds` (-1: as long as it takes) for the next record, the program's
// end, its standard error or the terminal's typing, and serves what came; false if nothing
// came. Asleep, it has the program wake it with its next record.
bool Await(RingReader& records, FollowHooks& hooks, int milliseconds, bool asleep) {
  pollfd others[2] = {{hooks.programErrors, POLLIN, 0},  // < 0: not watched
                      hooks.input ? hooks.input->Wanted() : pollfd{-1, 0, 0}};
  bool came = asleep ? records.Sleep(others, milliseconds) : records.Await(others, milliseconds);
  if (others[0].revents != 0) ForwardProgramErrors(hooks);
  if (others[1].revents != 0) hooks.input->Serve(others[1].revents);
  return came;
}

}  // namespace

// Under the virtual clock the program adds hundreds of thousands of records a second. Once the
// ring is empty the launcher waits a moment, and then takes what gathered as one block, whose
// views' output is written at once; a millisecond is far below what a view can show. Only when
// nothing came in that moment does it sleep until the program wakes it with the next record,
// or, for the live view, until the panel's clock has moved on.
Followed FollowProgram(RecordSource source, panel::Machine& machine, const ErrorStop& errors,
                       FollowHooks hooks) {
  constexpr int kGatherMilliseconds = 1;
  constexpr int kIdleMilliseconds = 40;
  Followed result;
  RingReader records(*source.ring, source.wakeups);
  for (;;) {
    if (std::uint32_t ready = records.Ready(); ready != 0) {
      bool plenty = ready >= ring::kRingRecords / 2;
      for (; ready != 0; --ready) {
        Apply(records.Take(), machine, result);
        if (errors.stopped()) {
          ForwardReadyProgramErrors(hooks);
          result.hardwareError = true;
          return result;
        }
      }
      records.MakeRoom();
      if (hooks.written && !hooks.written()) {
        result.outputFailed = true;
        return result;
      }
      if (!plenty) Await(records, hooks, kGatherMilliseconds, false);
      continue;
    }
    if (records.Ended()) break;  // the program is gone, and all it added is taken
    if (!Await(records, hooks, hooks.idle ? kIdleMilliseconds : -1, true) && hooks.idle)
      hooks.idle();
  }
  while (hooks.programErrors >= 0)
    ForwardProgramErrors(hooks);  // the program is gone: this ends
  return result;
}

}  // namespace sim
