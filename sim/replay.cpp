#include "replay.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Waits until records can be read, meanwhile serving the program's standard error and the
// idle calls.
void AwaitRecords(int fd, ReplayHooks& hooks) {
  constexpr int kIdleMilliseconds = 40;
  if (!hooks.idle && hooks.programErrors < 0) return;
  for (;;) {
    pollfd ready[2] = {{fd, POLLIN, 0}, {hooks.programErrors, POLLIN, 0}};  // < 0: not watched
    int n = poll(ready, 2, hooks.idle ? kIdleMilliseconds : -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) {
      hooks.idle();
      continue;
    }
    if (ready[1].revents != 0) ForwardProgramErrors(hooks);
    if (ready[0].revents != 0) return;
  }
}

// The program sends a batch at every sleep, so a launcher that read each one as it came would
// be woken, and would wake the program's side of the pipe, hundreds of thousands of times a
// second under the virtual clock. Once the pipe is drained it waits a moment instead, and
// then reads what gathered in one block. A millisecond is far below what a view can show,
// and the program's own pace is its clock's: it never waits for the launcher.
void LetRecordsGather() {
  timespec pause{0, 1'000'000};
  nanosleep(&pause, nullptr);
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

ReplayResult Replay(int fd, panel::Bench& bench, ErrorStop& errors, ReplayHooks hooks) {
  ReplayResult result;
  std::vector<char> buffer(sizeof(Record) * 4096);
  std::size_t held = 0;
  for (;;) {
    AwaitRecords(fd, hooks);
    ssize_t n = read(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    std::size_t used = 0;
    for (; held - used >= sizeof(Record); used += sizeof(Record)) {
      Record record;
      std::memcpy(&record, buffer.data() + used, sizeof record);
      Apply(record, bench, result);
      if (errors.stopped()) {
        ForwardReadyProgramErrors(hooks);
        errors.Report();
        result.hardwareError = true;
        return result;
      }
    }
    std::memmove(buffer.data(), buffer.data() + used, held - used);
    held -= used;
    if (hooks.written && !hooks.written()) {
      result.outputFailed = true;
      return result;
    }
    if (static_cast<std::size_t>(n) < buffer.size() / 2) LetRecordsGather();
  }
  while (hooks.programErrors >= 0)
    ForwardProgramErrors(hooks);  // the program is gone: this ends
  return result;
}

}  // namespace sim
