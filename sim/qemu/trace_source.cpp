#include "trace_source.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log_follower.h"
#include "machine.h"
#include "qemu_trace.h"
#include "trace_reader.h"

namespace sim {
namespace {

using portlog::LogKind;

// What QEMU needs to write a trace that this mode reads.
constexpr char kTraceOptions[] =
    "-msg timestamp=on -D FILE -trace parallel_ioport_read -trace parallel_ioport_write";

// How often a followed file is looked at: well under what the eye sees of a panel's change.
constexpr int kLookMilliseconds = 20;

void Sleep(int milliseconds) { poll(nullptr, 0, milliseconds); }

std::string Quoted(const std::string& line) {
  constexpr std::size_t kShown = 60;
  return "\"" + line.substr(0, kShown) + (line.size() > kShown ? "...\"" : "\"");
}

// Why a file that is no trace of the port, or holds no access of it, cannot be shown.
std::string NotATrace(const std::string& path, const portlog::TraceReader& reader) {
  std::string line = "line " + std::to_string(reader.decidingLine());
  switch (reader.kind()) {
    case LogKind::kForeign:
      return path + ": not QEMU's trace of the parallel port: " + line +
             " is none of QEMU's: " + Quoted(reader.decidingText());
    case LogKind::kBinary:
      return path + ": not QEMU's trace of the parallel port: " + line + " holds binary data";
    case LogKind::kNoTimestamps:
      return path + ": QEMU's trace of the parallel port has no times (" + line +
             "): QEMU writes them with -msg timestamp=on";
    default:
      return path + ": no parallel-port access in it: QEMU logs them with " + kTraceOptions;
  }
}

bool IsNoTrace(LogKind kind) {
  return kind == LogKind::kForeign || kind == LogKind::kBinary || kind == LogKind::kNoTimestamps;
}

std::uint8_t ControlAtReset(const Options& options) {
  return options.controlGiven ? options.control : portlog::kQemuControlAtReset;
}

// What the trace's reading shows on, whichever guest's run it shows.
struct Shown {
  Run& run;
  const std::string& path;  // the trace's
  bool follow = false;  // the file followed as it is written: the live panel on the host's clock
};

// One run of the guest, as the trace tells it: its lines as read, and its accesses replayed
// into a panel of its own, from its power-on.
struct GuestRun {
  explicit GuestRun(panel::Machine& machine) : replay(machine) {}
  portlog::TraceReplay replay;
  portlog::TraceReader reader;
  std::vector<portlog::Access> accesses;  // read and not yet taken: a block's at most
};

std::unique_ptr<GuestRun> NewGuestRun(Shown& shown) {
  return std::make_unique<GuestRun>(shown.run.NewPanel(ControlAtReset(shown.run.options())));
}

// A file that cannot be read or shown: said so, and nothing more is shown or written.
Ending Refused(std::string said) { return Ending::CutShort(kUsageError, std::move(said)); }

// The end of the trace as it stands, or of the wait for more: the panel stays as the last
// access left it; a step back in time is said after the views. A run that a request to end
// ended without a fault ends by it.
Ending EndOfTrace(Shown& shown, GuestRun& guest) {
  if (guest.reader.error().empty()) return Ending::Ended(guest.replay.now(), 0, RequestToEnd());
  return Ending::Ended(guest.replay.now(), kTraceStepsBack, 0,
                       shown.path + ": " + guest.reader.error());
}

// The accesses at --speed N: each once N times its time since the first has passed.
class Pace {
 public:
  explicit Pace(unsigned speed) : speed_(speed) {}
  // Waits until an access at `at` is due; false when a signal ended the wait.
  bool Until(panel::Micros at, LiveView* live) {
    if (speed_ == 0) return RequestToEnd() == 0;
    auto due = start_ + std::chrono::microseconds(at / speed_);
    for (auto now = Clock::now(); now < due && RequestToEnd() == 0; now = Clock::now()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
      Sleep(static_cast<int>(std::min<long long>(left + 1, kLookMilliseconds)));
      if (live) live->Tick();
    }
    return RequestToEnd() == 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  unsigned speed_;
  Clock::time_point start_ = Clock::now();
};

// Replays what has been read into the panel. How the run ends when it cannot go on (a
// hardware error, a request to end, an output lost); nothing otherwise.
std::optional<Ending> TakeAccesses(Shown& shown, GuestRun& guest, Pace& pace) {
  for (const auto& access : guest.accesses) {
    if (!pace.Until(guest.replay.TimeOf(access), shown.run.live())) break;
    if (shown.follow && !guest.replay.started())
      shown.run.live()->CountFromHostClock(access.wallMicros);
    guest.replay.Take(access);
    if (shown.run.errors().stopped()) return Ending::Stopped();
  }
  guest.accesses.clear();
  if (!shown.run.WrittenSoFar()) return Ending::OutputLost();
  if (RequestToEnd() != 0) return EndOfTrace(shown, guest);
  return std::nullopt;
}

// Why the file cannot be read: a system error, or a kind of file that is not read.
std::string CannotRead(const std::string& path, const LogFollower::Step& step) {
  if (step.unreadable)
    return path + ": " + step.unreadable +
           ": --qemu-trace reads a file, a FIFO or a pipe (what QEMU's -D writes)";
  return path + ": " + std::strerror(step.error != 0 ? step.error : ENOENT);
}

// Whether the file, as read up to `step`, cannot be shown: it is no trace, or it has ended
// with no parallel-port access in it.
bool CannotBeShown(const LogFollower::Step& step, const portlog::TraceReader& reader) {
  return IsNoTrace(reader.kind()) || (step.end && reader.kind() != LogKind::kPortTrace);
}

// The file's first bytes, looked at before anything is drawn or written, so that a file that
// cannot be shown leaves the terminal and the outputs alone. Read to its end, the file's kind
// is decided here, as it is before its first access: a text view never writes for a file that
// turns out to be no trace. Followed, what is there at once tells it; the live panel says what
// it waits for otherwise. How the run ends; nothing when it goes on.
std::optional<Ending> FirstLook(Shown& shown, GuestRun& guest, LogFollower& log) {
  const std::string& path = shown.path;
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0 || step.unreadable || (!step.exists && !shown.follow))
      return Refused(CannotRead(path, step));
    guest.reader.Feed(step.bytes, guest.accesses);
    if (step.end) guest.reader.End();
    if (CannotBeShown(step, guest.reader)) return Refused(NotATrace(path, guest.reader));
    if (guest.reader.kind() == LogKind::kPortTrace || step.end) return std::nullopt;
    if (shown.follow && step.bytes.size() < LogFollower::kBlock) return std::nullopt;
    if (step.bytes.empty()) log.Wait(kLookMilliseconds);  // a stream with nothing in it yet
    // Nothing shown, nothing written.
    if (RequestToEnd() != 0) return Ending::CutShort(0, "", RequestToEnd());
  }
}

// Without a terminal, with --fast or --speed: the file to the end it had when it was opened (a
// stream until its writer closes it), a block at a time, each replayed before the next is
// read.
Ending ReadToTheEnd(Shown& shown, GuestRun& guest, LogFollower& log) {
  Pace pace(shown.run.options().speed);
  for (bool end = false;;) {
    if (auto ending = TakeAccesses(shown, guest, pace)) return *ending;
    if (end || guest.reader.stopped()) return EndOfTrace(shown, guest);
    LogFollower::Step step = log.Next();
    if (step.error != 0) return Refused(CannotRead(shown.path, step));
    guest.reader.Feed(step.bytes, guest.accesses);
    if ((end = step.end)) guest.reader.End();
    if (step.bytes.empty() && !end) {  // a stream that has nothing more yet
      log.Wait(kLookMilliseconds);
      if (LiveView* live = shown.run.live()) live->Tick();
      if (RequestToEnd() != 0) return EndOfTrace(shown, guest);
    }
  }
}

// What the live panel says it waits for, or nothing.
std::string WaitingFor(const std::string& path, const LogFollower::Step& step, LogKind kind) {
  if (!step.exists) return "waiting for " + path;
  if (step.noWriter) return "waiting for a writer to open " + path;
  if (kind != LogKind::kPortTrace) return "waiting for a parallel-port access in " + path;
  return "";
}

// On the terminal: FILE as QEMU writes it, from a panel at power-on each time QEMU starts
// anew, until a request to end ends the run (a stream: until its writer closes it); while
// there is no file, or no access in it, the live panel says what it waits for.
Ending Follow(Shown& shown, std::unique_ptr<GuestRun>& guest, LogFollower& log) {
  const std::string& path = shown.path;
  LiveView& live = *shown.run.live();
  Pace pace(0);
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0 || step.unreadable) return Refused(CannotRead(path, step));
    if (step.anew) guest = NewGuestRun(shown);
    guest->reader.Feed(step.bytes, guest->accesses);
    if (step.end) guest->reader.End();
    if (CannotBeShown(step, guest->reader)) return Refused(NotATrace(path, guest->reader));
    live.Note(WaitingFor(path, step, guest->reader.kind()));
    if (auto ending = TakeAccesses(shown, *guest, pace)) return *ending;
    if (!guest->reader.error().empty() || step.end) return EndOfTrace(shown, *guest);
    if (step.bytes.size() < LogFollower::kBlock) {
      log.Wait(kLookMilliseconds);
      live.Tick();
    }
    if (RequestToEnd() != 0) return EndOfTrace(shown, *guest);
  }
}

}  // namespace

Ending TraceSource::Feed(Run& run) {
  const Options& options = run.options();
  bool follow = run.DrawsLive() && !options.fast && options.speed == 0;
  Shown shown{run, options.qemuTrace, follow};
  auto guest = NewGuestRun(shown);
  LogFollower log(options.qemuTrace,
                  follow ? LogFollower::Reading::kFollow : LogFollower::Reading::kToItsEnd);
  if (auto ending = FirstLook(shown, *guest, log)) return *ending;
  // As for every panel the trace starts anew, the time stands at 0 until the first access.
  if (LiveView* live = run.ShowLive(false)) live->Restart(run.machine());
  if (follow) return Follow(shown, guest, log);
  return ReadToTheEnd(shown, *guest, log);
}

}  // namespace sim
