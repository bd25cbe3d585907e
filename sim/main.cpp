// lcdtext-sim: runs the lcdtext installed beside it on an emulated panel, with the feed on
// standard input, and shows what the panel went through.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "io_view.h"
#include "launch.h"
#include "options.h"
#include "replay.h"
#include "screen_view.h"
#include "trace_view.h"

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

int WaitForChild(pid_t pid) {
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0) {
    if (errno != EINTR) return kCannotRun;
  }
  return ShellStatus(waitStatus);
}

int Fail(const std::string& text, int status) {
  std::fprintf(stderr, "lcdtext-sim: %s\n", text.c_str());
  return status;
}

std::vector<std::unique_ptr<panel::Listener>> MakeViews(const sim::Options& options,
                                                        const panel::Bench& bench) {
  std::vector<std::unique_ptr<panel::Listener>> views;
  if (options.io) views.push_back(std::make_unique<sim::IoView>(stdout));
  if (options.trace) views.push_back(std::make_unique<sim::TraceView>(stdout));
  if (options.screen) views.push_back(std::make_unique<sim::ScreenView>(stdout, bench));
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
  auto views = MakeViews(*options, bench);
  for (auto& view : views)
    bench.AddListener(*view);
  sim::ErrorStop errors;
  bench.AddListener(errors);

  sim::Launched child = sim::Launch(program, library, *options, &error);
  if (child.pid < 0) return Fail(error, kCannotRun);
  G_child = child.pid;
  HandleSignals();

  sim::ReplayResult result = sim::Replay(child.records, bench, errors);
  if (result.hardwareError) {
    kill(child.pid, SIGKILL);
    WaitForChild(child.pid);
    return kHardwareError;
  }
  int status = WaitForChild(child.pid);
  if (!result.attached) {
    if (status == kCannotRun) return status;  // the child has said why
    return Fail("the emulator library did not attach to " + program, kNotAttached);
  }
  bench.End(result.end);
  std::fflush(stdout);
  return status;
}
