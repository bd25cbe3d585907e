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

#include "bench.h"
#include "io_view.h"
#include "launch.h"
#include "live_view.h"
#include "options.h"
#include "replay.h"
#include "screen_view.h"
#include "svg_view.h"
#include "trace_view.h"
#include "vcd_view.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kHardwareError = 3;
constexpr int kNotAttached = 4;
constexpr int kCannotRun = 127;

pid_t G_child = -1;

void ForwardSignal(int signal) {
  if (G_child > 0) kill(G_child, signal);
}

// Ctrl-C reaches the whole process group: the program ends by it, and lcdtext-sim stays to
// show the end. Termination requests for lcdtext-sim go on to the program.
void HandleSignals() {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  for (int s : {SIGTERM, SIGHUP})
    sigaction(s, &forward, nullptr);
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
    if (s == SIGINT || s == SIGTERM || s == SIGHUP) G_endingSignal = s;
  }
  return ShellStatus(waitStatus);
}

// Once the views are done, lcdtext-sim ends by the same signal as the program, as the shell
// that started it expects of a program stopped by Ctrl-C or asked to end: a script stops too.
int EndAsThePrograms(int status) {
  if (G_endingSignal == 0) return status;
  std::fflush(nullptr);
  signal(G_endingSignal, SIG_DFL);
  raise(G_endingSignal);
  return status;  // not reached: the default action of these signals ends the process
}

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "lcdtext-sim: %s\n", text.c_str());
  return status;
}

struct Views {
  std::vector<std::unique_ptr<panel::Listener>> all;
  sim::LiveView* live = nullptr;  // set when the panel is drawn live on the terminal
  std::string error;              // why the views could not be set up
};

// Plain text on standard output when an option asks for it; else, on a terminal, the live
// panel, and otherwise the final screen. The picture and the waveform go to their files.
Views MakeViews(const sim::Options& options, const panel::Bench& bench) {
  Views views;
  if (options.io) views.all.push_back(std::make_unique<sim::IoView>(stdout));
  if (options.trace) views.all.push_back(std::make_unique<sim::TraceView>(stdout));
  bool text = options.io || options.trace || options.screen;
  if (!text && sim::TerminalCanShowPanel(STDOUT_FILENO)) {
    std::optional<unsigned> pace;
    if (!options.fast) pace = options.speed != 0 ? options.speed : 1;
    auto live = std::make_unique<sim::LiveView>(STDOUT_FILENO, bench, pace);
    views.live = live.get();
    views.all.push_back(std::move(live));
  } else if (!text || options.screen) {
    views.all.push_back(std::make_unique<sim::ScreenView>(stdout, bench));
  }
  if (!options.svgPath.empty()) {
    auto svg = std::make_unique<sim::SvgView>(options.svgPath, bench);
    if (!svg->opened()) views.error = options.svgPath + ": " + std::strerror(errno);
    views.all.push_back(std::move(svg));
  }
  if (!options.vcdPath.empty()) {
    auto vcd = std::make_unique<sim::VcdView>(options.vcdPath, bench);
    if (!vcd->opened()) views.error = options.vcdPath + ": " + std::strerror(errno);
    views.all.push_back(std::move(vcd));
  }
  return views;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = sim::ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "lcdtext-sim: %s\n%s", error.c_str(), sim::kUsage);
    return kUsageError;
  }
  std::string program = sim::ProgramPath(&error);
  if (program.empty()) return Fail(error, kCannotRun);
  std::string library = sim::EmulatorLibraryPath(&error);
  if (library.empty()) return Fail(error, kCannotRun);

  panel::Bench bench(options->control);
  Views views = MakeViews(*options, bench);
  if (!views.error.empty()) return Fail(views.error, kUsageError);
  for (auto& view : views.all)
    bench.AddListener(*view);
  sim::ErrorStop errors;
  bench.AddListener(errors);

  sim::Launched child = sim::Launch(program, library, *options, views.live != nullptr, &error);
  if (child.pid < 0) return Fail(error, kCannotRun);
  G_child = child.pid;
  HandleSignals();

  sim::ReplayHooks hooks;
  if (views.live) {
    hooks.idle = [live = views.live] { live->Tick(); };
    hooks.programErrors = child.errors;
    hooks.onProgramErrors = [live = views.live](std::string_view text) { live->ShowBelow(text); };
  }
  sim::ReplayResult result = sim::Replay(child.records, bench, errors, std::move(hooks));
  if (result.hardwareError) {
    kill(child.pid, SIGKILL);
    WaitForChild(child.pid);
    return kHardwareError;
  }
  int status = WaitForChild(child.pid);
  if (!result.attached) {
    if (views.live) views.live->Close();
    if (status == kCannotRun) return status;  // the child has said why
    return Fail("the emulator library did not attach to " + program, kNotAttached);
  }
  bench.End(result.end);
  std::fflush(stdout);
  return EndAsThePrograms(status);
}
