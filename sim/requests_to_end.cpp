#include "requests_to_end.h"

#include <cerrno>
#include <csignal>

namespace sim {
namespace {

constexpr int kRequests[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

pid_t G_program = -1;  // where the requests go on to, once it is known
volatile sig_atomic_t G_request = 0;
// Set while the requests held back across the start come in: one from the terminal may have
// come before the program was there to have it too.
volatile sig_atomic_t G_heldBack = 0;

// The terminal sends an interrupt or quit (Ctrl-C, Ctrl-\) to the whole process group, the
// program with it, as the kernel (si_code SI_KERNEL): the program ends by it, and lcdtext-sim
// stays to show the end. One sent to lcdtext-sim alone (kill(2): SI_USER) goes on to the
// program, so that it ends the run in the same way; so do the termination requests, whatever
// sent them.
void TakeRequest(int signal, siginfo_t* info, void*) {
  int savedErrno = errno;
  G_request = signal;
  bool fromTheTerminal = (signal == SIGINT || signal == SIGQUIT) && info->si_code == SI_KERNEL;
  if (G_program > 0 && (!fromTheTerminal || G_heldBack)) kill(G_program, signal);
  errno = savedErrno;
}

}  // namespace

SignalState CurrentSignalState() {
  SignalState state{};
  sigemptyset(&state.ignored);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction now {};
    if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaddset(&state.ignored, s);
  }
  sigprocmask(SIG_SETMASK, nullptr, &state.blocked);
  return state;
}

bool IsRequestToEnd(int signal) {
  for (int s : kRequests)
    if (s == signal) return true;
  return false;
}

void HoldRequestsToEnd() {
  sigset_t requests;
  sigemptyset(&requests);
  for (int s : kRequests)
    sigaddset(&requests, s);
  sigprocmask(SIG_BLOCK, &requests, nullptr);
}

void LetRequestsIn(pid_t program, const sigset_t& given) {
  G_program = program;
  struct sigaction request {};
  request.sa_sigaction = TakeRequest;
  request.sa_flags = SA_SIGINFO;
  sigemptyset(&request.sa_mask);
  for (int s : kRequests) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) != 0) continue;
    bool passedOnAnyway = program > 0 && (s == SIGTERM || s == SIGHUP);
    if (before.sa_handler != SIG_IGN || passedOnAnyway) sigaction(s, &request, nullptr);
  }
  G_heldBack = 1;
  sigprocmask(SIG_SETMASK, &given, nullptr);
  G_heldBack = 0;
}

int RequestToEnd() { return G_request; }

int EndBySignal(int signal, int status) {
  if (signal == 0) return status;
  if (signal == SIGQUIT) return 128 + SIGQUIT;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return status;  // not reached: the default action of these signals ends the process
}

}  // namespace sim
