// The requests to end a run: SIGINT and SIGQUIT (Ctrl-C, Ctrl-\), SIGTERM and SIGHUP. Whatever
// drives the panel, a request ends the run as its end would, with the views shown and the files
// written, and lcdtext-sim then ends by the signal. A launched program has each request passed
// on and ends by it, which ends the run; a trace's run ends at the request itself.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace sim {

// The signals a process ignores and the ones it blocks: lcdtext-sim's as it was started, which
// a launched program starts with whatever lcdtext-sim has changed since.
struct SignalState {
  sigset_t ignored;
  sigset_t blocked;
};
SignalState CurrentSignalState();

// Whether `signal` is one of the requests to end.
bool IsRequestToEnd(int signal);

// From the first file opened until LetRequestsIn, a request to end is held back, not taken by
// its default action: the run it ends writes its files, whenever it comes.
void HoldRequestsToEnd();

// From now on the requests to end come in: noted for RequestToEnd, and passed on to `program`
// when there is one (> 0). An interrupt or quit that lcdtext-sim was started ignoring (a
// background job of a script) stays ignored; so does a termination request or a hangup when
// there is no program to decide for itself what to make of it. What was held back comes in
// before the mask is back as lcdtext-sim was given it (`given`), and goes on to the program
// whatever its origin.
void LetRequestsIn(pid_t program, const sigset_t& given);

// The last request to end that came in, 0 if none has.
int RequestToEnd();

// Once the views are done, a run that a request to end ended ends by that signal, as the
// shell that started it expects of a program stopped so: a script stops too. A quit ends by
// status 131 (128 + SIGQUIT) alone, as raised it would leave a core of lcdtext-sim, which did
// nothing wrong. With `signal` 0, returns `status`.
int EndBySignal(int signal, int status);

}  // namespace sim
