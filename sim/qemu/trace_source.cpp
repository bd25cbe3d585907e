#include "trace_source.h"

#include <poll.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "follow_program.h"
#include "log_follower.h"
#include "machine.h"
#include "qemu_trace.h"
#include "run.h"
#include "trace_reader.h"

namespace sim {
namespace {

using portlog::LogKind;

// What QEMU needs to write a trace that this mode reads.
constexpr char kTraceOptions[] =
    "-msg timestamp=on -D FILE -trace parallel_ioport_read -trace parallel_ioport_write";

// How often a followed file is looked at: well under what the eye sees of a panel's change.
constexpr int kLookMilliseconds = 20;

volatile sig_atomic_t G_endingSignal = 0;

void NoteEnd(int signal) { G_endingSignal = signal; }

// Ctrl-C, Ctrl-\ and the termination requests end the run, with its files written.
void EndOnSignals() {
  struct sigaction end {};
  end.sa_handler = NoteEnd;
  sigemptyset(&end.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
      sigaction(s, &end, nullptr);
  }
}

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

// What a run shows on and writes to, whichever guest's run it shows.
struct Shown {
  const Options& options;
  Output& text;
  Files& files;
  ErrorStop errors;
  std::unique_ptr<LiveView> live;  // on a terminal, without text views
  bool follow = false;  // the file followed as it is written: the live panel on the host's clock
};

// The panel of one run of the guest: a machine from its power-on and the views on it, all but
// the live panel, which stays from run to run and is only told to start anew.
struct GuestPanel {
  explicit GuestPanel(Shown& shown)
      : machine(ControlAtReset(shown.options)),
        replay(machine),
        views(MakeOtherViews(shown.options, machine, shown.text, shown.files,
                             DrawsLive(shown.options))) {}
  void Attach(Shown& shown) {
    for (auto& view : views)
      machine.AddListener(*view);
    if (shown.live) machine.AddListener(*shown.live);
    machine.AddListener(shown.errors);
  }

  panel::Machine machine;
  portlog::TraceReplay replay;
  std::vector<std::unique_ptr<panel::Listener>> views;  // after the machine: they read it
  portlog::TraceReader reader;
  std::vector<portlog::Access> accesses;  // read and not yet taken: a block's at most
};

std::unique_ptr<GuestPanel> NewGuestPanel(Shown& shown) {
  for (auto* file : {shown.files.svg.get(), shown.files.vcd.get()})
    if (file) file->StartAnew();
  auto guest = std::make_unique<GuestPanel>(shown);
  if (shown.live) shown.live->Restart(guest->machine);
  guest->Attach(shown);
  return guest;
}

// How a run ends once the panel takes no more accesses: the views' last word, then the files.
int Ended(Shown& shown, int status) {
  if (shown.live) shown.live->Close();
  std::vector<std::string> failures = Complete(shown.text, shown.files);
  if (!failures.empty()) return ReportFailures(failures);
  return status;
}

// The end of the trace as it stands, or of the wait for more: the panel stays as the last
// access left it; a step back in time is said after the views.
int EndOfTrace(Shown& shown, GuestPanel& guest) {
  guest.machine.End(guest.replay.now());
  if (guest.reader.error().empty()) return Ended(shown, 0);
  int status = Ended(shown, kTraceStepsBack);
  if (status != kTraceStepsBack) return status;
  return Fail(shown.options.qemuTrace + ": " + guest.reader.error(), kTraceStepsBack);
}

// A run that a signal ended without a failure ends by that signal; one that failed, with its
// status.
int EndBySignal(int status) { return sim::EndBySignal(status == 0 ? G_endingSignal : 0, status); }

// The accesses at --speed N: each once N times its time since the first has passed.
class Pace {
 public:
  explicit Pace(unsigned speed) : speed_(speed) {}
  // Waits until an access at `at` is due; false when a signal ended the wait.
  bool Until(panel::Micros at, LiveView* live) {
    if (speed_ == 0) return G_endingSignal == 0;
    auto due = start_ + std::chrono::microseconds(at / speed_);
    for (auto now = Clock::now(); now < due && G_endingSignal == 0; now = Clock::now()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
      Sleep(static_cast<int>(std::min<long long>(left + 1, kLookMilliseconds)));
      if (live) live->Tick();
    }
    return G_endingSignal == 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  unsigned speed_;
  Clock::time_point start_ = Clock::now();
};

// Replays what has been read into the panel. The status to end with when the run cannot go on
// (a hardware error, a signal, an output lost); nothing otherwise.
std::optional<int> TakeAccesses(Shown& shown, GuestPanel& guest, Pace& pace) {
  for (const auto& access : guest.accesses) {
    if (!pace.Until(guest.replay.TimeOf(access), shown.live.get())) break;
    if (shown.follow && !guest.replay.started()) shown.live->CountFromHostClock(access.wallMicros);
    guest.replay.Take(access);
    if (shown.errors.stopped()) {
      shown.errors.Report();
      return Ended(shown, kHardwareError);
    }
  }
  guest.accesses.clear();
  if (!WrittenSoFar(shown.text, shown.files)) {
    if (shown.live) shown.live->Close();
    return ReportFailures(Failed(shown.text, shown.files));
  }
  if (G_endingSignal != 0) return EndOfTrace(shown, guest);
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
// it waits for otherwise. The status to end with; nothing when the run goes on.
std::optional<int> FirstLook(Shown& shown, GuestPanel& guest, LogFollower& log) {
  const std::string& path = shown.options.qemuTrace;
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0 || step.unreadable || (!step.exists && !shown.follow))
      return Fail(CannotRead(path, step), kUsageError);
    guest.reader.Feed(step.bytes, guest.accesses);
    if (step.end) guest.reader.End();
    if (CannotBeShown(step, guest.reader)) return Fail(NotATrace(path, guest.reader), kUsageError);
    if (guest.reader.kind() == LogKind::kPortTrace || step.end) return std::nullopt;
    if (shown.follow && step.bytes.size() < LogFollower::kBlock) return std::nullopt;
    if (step.bytes.empty()) log.Wait(kLookMilliseconds);  // a stream with nothing in it yet
    if (G_endingSignal != 0) return 0;                    // nothing shown, nothing written
  }
}

// Without a terminal, with --fast or --speed: the file to the end it had when it was opened (a
// stream until its writer closes it), a block at a time, each replayed before the next is
// read. The status to end with.
int ReadToTheEnd(Shown& shown, GuestPanel& guest, LogFollower& log) {
  Pace pace(shown.options.speed);
  for (bool end = false;;) {
    if (auto status = TakeAccesses(shown, guest, pace)) return *status;
    if (end || guest.reader.stopped()) return EndOfTrace(shown, guest);
    LogFollower::Step step = log.Next();
    if (step.error != 0) {
      if (shown.live) shown.live->Close();
      return Fail(CannotRead(shown.options.qemuTrace, step), kUsageError);
    }
    guest.reader.Feed(step.bytes, guest.accesses);
    if ((end = step.end)) guest.reader.End();
    if (step.bytes.empty() && !end) {  // a stream that has nothing more yet
      log.Wait(kLookMilliseconds);
      if (shown.live) shown.live->Tick();
      if (G_endingSignal != 0) return EndOfTrace(shown, guest);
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
// anew, until a signal ends the run (a stream: until its writer closes it); while there is no
// file, or no access in it, the live panel says what it waits for.
int Follow(Shown& shown, std::unique_ptr<GuestPanel>& guest, LogFollower& log) {
  const std::string& path = shown.options.qemuTrace;
  Pace pace(0);
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0 || step.unreadable) {
      shown.live->Close();
      return Fail(CannotRead(path, step), kUsageError);
    }
    if (step.anew) guest = NewGuestPanel(shown);
    guest->reader.Feed(step.bytes, guest->accesses);
    if (step.end) guest->reader.End();
    if (CannotBeShown(step, guest->reader)) {
      shown.live->Close();
      return Fail(NotATrace(path, guest->reader), kUsageError);
    }
    shown.live->Note(WaitingFor(path, step, guest->reader.kind()));
    if (auto status = TakeAccesses(shown, *guest, pace)) return *status;
    if (!guest->reader.error().empty() || step.end) return EndOfTrace(shown, *guest);
    if (step.bytes.size() < LogFollower::kBlock) {
      log.Wait(kLookMilliseconds);
      shown.live->Tick();
    }
    if (G_endingSignal != 0) return EndOfTrace(shown, *guest);
  }
}

}  // namespace

int RunQemuTrace(const Options& options, Output& text) {
  EndOnSignals();  // before the first file is opened: a run stopped from then on writes them
  Files files;
  std::string error;
  if (!OpenFiles(options, &files, &error)) return Fail(error, kUsageError);
  bool live = DrawsLive(options);
  bool follow = live && !options.fast && options.speed == 0;
  Shown shown{options, text, files, ErrorStop(text), nullptr, follow};

  auto guest = std::make_unique<GuestPanel>(shown);
  LogFollower log(options.qemuTrace,
                  follow ? LogFollower::Reading::kFollow : LogFollower::Reading::kToItsEnd);
  if (auto status = FirstLook(shown, *guest, log)) return EndBySignal(*status);
  if (live) {
    std::optional<unsigned> pace;
    if (!options.fast) pace = options.speed != 0 ? options.speed : 1;
    shown.live = std::make_unique<LiveView>(STDOUT_FILENO, guest->machine, pace, options.rom,
                                            options.dots, false);
    shown.live->Restart(guest->machine);
  }
  guest->Attach(shown);
  if (follow) return EndBySignal(Follow(shown, guest, log));
  return EndBySignal(ReadToTheEnd(shown, *guest, log));
}

}  // namespace sim
