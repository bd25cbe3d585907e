// lcdtext-sim: runs the lcdtext installed beside it on an emulated panel, with the feed on
// standard input, and shows what the panel went through.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "follow_program.h"
#include "input_relay.h"
#include "launch.h"
#include "machine.h"
#include "options.h"
#include "output.h"
#include "ring_segment.h"
#include "run.h"
#include "terminal.h"
#include "trace_source.h"

namespace {

using sim::Fail;
using sim::Files;
using sim::kCannotRun;
using sim::kHardwareError;
using sim::kNoSharedMemory;
using sim::kNotAttached;
using sim::kOutputError;
using sim::kUsageError;
using sim::Views;

pid_t G_child = -1;

void ForwardSignal(int signal) {
  if (G_child > 0) kill(G_child, signal);
}

// Set while the requests to end held back across the program's start come in (below): one from
// the terminal may have come before the program was there to have it too.
volatile sig_atomic_t G_heldBack = 0;

// The terminal sends an interrupt or quit (Ctrl-C, Ctrl-\) to the whole process group, the
// program with it, as the kernel (si_code SI_KERNEL): the program ends by it, and lcdtext-sim
// stays to show the end. One sent to lcdtext-sim alone (kill(2): SI_USER) goes on to the
// program, so that it ends the run in the same way.
void ForwardUnlessFromTheTerminal(int signal, siginfo_t* info, void*) {
  if (info->si_code != SI_KERNEL || G_heldBack) ForwardSignal(signal);
}

// Termination requests for lcdtext-sim go on to the program. An interrupt or quit that
// lcdtext-sim was started ignoring (a background job of a script) stays ignored.
void HandleSignals() {
  struct sigaction interrupt {};
  interrupt.sa_sigaction = ForwardUnlessFromTheTerminal;
  interrupt.sa_flags = SA_SIGINFO;
  sigemptyset(&interrupt.sa_mask);
  for (int s : {SIGINT, SIGQUIT}) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
      sigaction(s, &interrupt, nullptr);
  }
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  for (int s : {SIGTERM, SIGHUP})
    sigaction(s, &forward, nullptr);
}

// From the first file opened until the handlers above are in place, a request to end is held
// back, not taken by its default action: the run it ends writes its files, whenever it comes.
void HoldRequestsToEnd() {
  sigset_t requests;
  sigemptyset(&requests);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
    sigaddset(&requests, s);
  sigprocmask(SIG_BLOCK, &requests, nullptr);
}

// Once the program is known and the handlers are in place: what was held back comes in before
// the mask is back as lcdtext-sim was given it, and goes on to the program whatever its origin.
void LetRequestsIn(const sigset_t& given) {
  G_heldBack = 1;
  sigprocmask(SIG_SETMASK, &given, nullptr);
  G_heldBack = 0;
}

int ShellStatus(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// The request to end that ended the program, if one did (0 otherwise).
int G_endingSignal = 0;

int WaitForChild(pid_t pid) {
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) return kCannotRun;
  }
  if (WIFSIGNALED(waitStatus)) {
    int s = WTERMSIG(waitStatus);
    if (s == SIGINT || s == SIGQUIT || s == SIGTERM || s == SIGHUP) G_endingSignal = s;
  }
  return ShellStatus(waitStatus);
}

// --help and --version: their text, on standard output.
int Tell(const char* text, sim::Output& out) {
  out.Write(text);
  if (!out.Flush()) return Fail(out.Failure(), kOutputError);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sim::SignalState given = sim::CurrentSignalState();
  sim::HoldClosedStandardStreams();
  // A file grown past the size limit (ulimit -f) is an output that cannot be written, reported
  // as any other, and not an end without a word. The program gets the default back.
  signal(SIGXFSZ, SIG_IGN);
  sim::Output text(STDOUT_FILENO, "standard output");
  std::string error;
  auto options = sim::ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "lcdtext-sim: %s\n%s", error.c_str(), sim::kUsage);
    return kUsageError;
  }
  if (options->help) return Tell(sim::kUsage, text);
  if (options->version) return Tell("lcdtext-sim " LCDTEXT_SIM_VERSION "\n", text);
  if (sim::NameOneFile(*options, &error)) return Fail(error, kUsageError);
  if (!options->qemuTrace.empty()) return sim::RunQemuTrace(*options, text);
  std::string program = sim::ProgramPath(&error);
  if (program.empty()) return Fail(error, kCannotRun);
  std::string library = sim::EmulatorLibraryPath(&error);
  if (library.empty()) return Fail(error, kCannotRun);
  // Before any file is opened, so that a run that cannot be had leaves every file as it was.
  std::optional<ring::SharedRing> ring = ring::ShareRing(&error);
  if (!ring) return Fail(error, kNoSharedMemory);
  HoldRequestsToEnd();
  Files files;
  if (!sim::OpenFiles(*options, &files, &error)) return Fail(error, kUsageError);

  panel::Machine machine(options->control);
  Views views = sim::MakeViews(*options, machine, text, files, isatty(STDIN_FILENO));
  for (auto& view : views.all)
    machine.AddListener(*view);
  sim::ErrorStop errors(text);
  machine.AddListener(errors);

  // The program's standard error comes through lcdtext-sim: under the live panel when that is
  // standard error's terminal too, else as it is; and once a hardware error has stopped the
  // run, not at all. Its standard input does when it is typed on the live panel's terminal.
  bool relayTyping = views.live && views.live->ReadsTyping();
  sim::Launched child = sim::Launch(program, library, *options, *ring, given, relayTyping, &error);
  if (child.pid < 0) return Fail(error, kCannotRun);
  G_child = child.pid;
  HandleSignals();
  LetRequestsIn(given.blocked);

  std::optional<sim::InputRelay> typing;
  if (relayTyping) typing.emplace(STDIN_FILENO, child.input, views.live->TakeTypedAhead());
  sim::ReplayHooks hooks;
  hooks.written = [&] { return WrittenSoFar(text, files); };
  hooks.programErrors = child.errors;
  hooks.onProgramErrors = [](std::string_view said) {
    std::fwrite(said.data(), 1, said.size(), stderr);
  };
  if (views.live) hooks.idle = [live = views.live] { live->Tick(); };
  if (views.live && sim::SameTerminal(STDOUT_FILENO, STDERR_FILENO))
    hooks.onProgramErrors = [live = views.live](std::string_view shown) { live->ShowBelow(shown); };
  if (typing) hooks.input = &*typing;
  sim::ReplayResult result =
      sim::Replay({ring->ring, child.wakeups}, machine, errors, std::move(hooks));
  if (result.hardwareError || result.outputFailed) {
    kill(child.pid, SIGKILL);
    WaitForChild(child.pid);
    if (views.live) views.live->Close();
    // The views show the panel as the hardware error left it; a run cut short by an output
    // that failed puts no file in place.
    std::vector<std::string> failures =
        result.outputFailed ? sim::Failed(text, files) : sim::Complete(text, files);
    if (!failures.empty()) return sim::ReportFailures(failures);
    return kHardwareError;
  }
  int status = WaitForChild(child.pid);
  // A program stopped before its library could attach (a request to end that came as it was
  // started) ends a run in which the panel did nothing.
  if (!result.attached && G_endingSignal == 0) {
    if (views.live) views.live->Close();
    if (status == kCannotRun) return status;  // the child has said why
    return Fail("the emulator library did not attach to " + program, kNotAttached);
  }
  machine.End(result.end);
  std::vector<std::string> failures = sim::Complete(text, files);
  if (!failures.empty()) return sim::ReportFailures(failures);
  // As the program ended, by the same signal; a quit by status 131 alone, as it would dump a
  // core of lcdtext-sim raised.
  return sim::EndBySignal(G_endingSignal == SIGQUIT ? 0 : G_endingSignal, status);
}
