#include "program_source.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "follow_program.h"
#include "input_relay.h"
#include "terminal.h"

namespace sim {
namespace {

int ShellStatus(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// The program's status as a shell gives it; `*endingSignal`: the request to end that ended
// it, if one did (0 otherwise).
int WaitForChild(pid_t pid, int* endingSignal = nullptr) {
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) return kCannotRun;
  }
  if (endingSignal != nullptr)
    *endingSignal =
        WIFSIGNALED(waitStatus) && IsRequestToEnd(WTERMSIG(waitStatus)) ? WTERMSIG(waitStatus) : 0;
  return ShellStatus(waitStatus);
}

}  // namespace

std::optional<int> ProgramSource::Prepare() {
  std::string error;
  program_ = ProgramPath(&error);
  if (program_.empty()) return Fail(error, kCannotRun);
  library_ = EmulatorLibraryPath(&error);
  if (library_.empty()) return Fail(error, kCannotRun);
  ring_ = ring::ShareRing(&error);
  if (!ring_) return Fail(error, kNoSharedMemory);
  return std::nullopt;
}

std::optional<int> ProgramSource::Start(Run& run) {
  run.NewPanel(run.options().control);
  LiveView* live = run.ShowLive(isatty(STDIN_FILENO));
  // The program's standard input comes through lcdtext-sim when it is typed on the live
  // panel's terminal.
  relayTyping_ = live && live->ReadsTyping();
  std::string error;
  child_ = Launch(program_, library_, run.options(), *ring_, run.given(), relayTyping_, &error);
  if (child_.pid < 0) return Fail(error, kCannotRun);
  return std::nullopt;
}

Ending ProgramSource::Feed(Run& run) {
  LiveView* live = run.live();
  std::optional<InputRelay> typing;
  if (relayTyping_) typing.emplace(STDIN_FILENO, child_.input, live->TakeTypedAhead());
  // The program's standard error comes through lcdtext-sim: under the live panel when that is
  // standard error's terminal too, else as it is; and once a hardware error has stopped the
  // run, not at all.
  FollowHooks hooks;
  hooks.written = [&run] { return run.WrittenSoFar(); };
  hooks.programErrors = child_.errors;
  hooks.onProgramErrors = [](std::string_view said) {
    std::fwrite(said.data(), 1, said.size(), stderr);
  };
  if (live) hooks.idle = [live] { live->Tick(); };
  if (live && SameTerminal(STDOUT_FILENO, STDERR_FILENO))
    hooks.onProgramErrors = [live](std::string_view shown) { live->ShowBelow(shown); };
  if (typing) hooks.input = &*typing;
  Followed result =
      FollowProgram({ring_->ring, child_.wakeups}, run.machine(), run.errors(), std::move(hooks));
  if (result.hardwareError || result.outputFailed) {
    kill(child_.pid, SIGKILL);
    WaitForChild(child_.pid);
    return result.outputFailed ? Ending::OutputLost() : Ending::Stopped();
  }
  int signal = 0;
  int status = WaitForChild(child_.pid, &signal);
  // A program stopped before its library could attach (a request to end that came as it was
  // started) ends a run in which the panel did nothing.
  if (!result.attached && signal == 0) {
    if (status == kCannotRun) return Ending::CutShort(status);  // the program has said why
    return Ending::CutShort(kNotAttached, "the emulator library did not attach to " + program_);
  }
  return Ending::Ended(result.end, status, signal);
}

}  // namespace sim
