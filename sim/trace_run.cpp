#include "trace_run.h"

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

#include "log_follower.h"
#include "machine.h"
#include "qemu_trace.h"
#include "replay.h"
#include "session.h"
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
  std::vector<portlog::Access> accesses;  // read and not yet taken
};

std::unique_ptr<GuestPanel> NewGuestPanel(Shown& shown) {
  for (auto* file : {shown.files.svg.get(), shown.files.vcd.get(), shown.files.animation.get()})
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

std::string CannotRead(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// Without a terminal, with --fast or --speed: the file as it is now, to its end. The status to
// end with when it cannot be shown; nothing when its accesses are ready to be taken.
std::optional<int> ReadToTheEnd(Shown& shown, GuestPanel& guest, LogFollower& log) {
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0 || !step.exists)
      return Fail(CannotRead(shown.options.qemuTrace, step.error ? step.error : ENOENT),
                  kUsageError);
    if (step.bytes.empty()) break;
    guest.reader.Feed(step.bytes, guest.accesses);
  }
  guest.reader.End();
  if (guest.reader.kind() != LogKind::kPortTrace)
    return Fail(NotATrace(shown.options.qemuTrace, guest.reader), kUsageError);
  return std::nullopt;
}

// On the terminal: FILE as QEMU writes it, from a panel at power-on each time QEMU starts
// anew, until a signal ends the run; while there is no file, or no access in it, the live
// panel says what it waits for.
int Follow(Shown& shown, std::unique_ptr<GuestPanel>& guest, LogFollower& log) {
  const std::string& path = shown.options.qemuTrace;
  Pace pace(0);
  for (;;) {
    LogFollower::Step step = log.Next();
    if (step.error != 0) {
      shown.live->Close();
      return Fail(CannotRead(path, step.error), kUsageError);
    }
    if (step.anew) guest = NewGuestPanel(shown);
    guest->reader.Feed(step.bytes, guest->accesses);
    LogKind kind = guest->reader.kind();
    if (IsNoTrace(kind)) {
      shown.live->Close();
      return Fail(NotATrace(path, guest->reader), kUsageError);
    }
    if (!step.exists) {
      shown.live->Note("waiting for " + path);
    } else if (kind != LogKind::kPortTrace) {
      shown.live->Note("waiting for a parallel-port access in " + path);
    } else {
      shown.live->Note("");
    }
    if (auto status = TakeAccesses(shown, *guest, pace)) return *status;
    if (!guest->reader.error().empty()) return EndOfTrace(shown, *guest);
    if (step.bytes.size() < LogFollower::kBlock) {
      Sleep(kLookMilliseconds);
      shown.live->Tick();
    }
    if (G_endingSignal != 0) return EndOfTrace(shown, *guest);
  }
}

}  // namespace

int RunQemuTrace(const Options& options, Output& text) {
  Files files;
  std::string error;
  if (!OpenFiles(options, &files, &error)) return Fail(error, kUsageError);
  Shown shown{options, text, files, ErrorStop(text), nullptr};
  bool live = DrawsLive(options);
  bool follow = live && !options.fast && options.speed == 0;
  EndOnSignals();

  auto guest = std::make_unique<GuestPanel>(shown);
  LogFollower log(options.qemuTrace);
  if (!follow) {
    // Told before anything is drawn: a file that cannot be shown leaves the terminal alone.
    if (auto status = ReadToTheEnd(shown, *guest, log)) return *status;
  }
  if (live) {
    std::optional<unsigned> pace;
    if (!options.fast) pace = options.speed != 0 ? options.speed : 1;
    shown.live = std::make_unique<LiveView>(STDOUT_FILENO, guest->machine, pace, options.rom,
                                            options.dots, false);
    shown.live->Restart(guest->machine);
  }
  guest->Attach(shown);
  if (follow) return EndBySignal(Follow(shown, guest, log));

  Pace pace(options.speed);
  if (auto status = TakeAccesses(shown, *guest, pace)) return EndBySignal(*status);
  return EndOfTrace(shown, *guest);
}

}  // namespace sim
