// Starting the emulated program: lcdtext as installed beside lcdtext-sim, with the emulator
// library preloaded, the record pipe passed down and port privileges removed.
#pragma once

#include <sys/types.h>

#include <string>

#include "options.h"
#include "requests_to_end.h"
#include "ring_segment.h"

namespace sim {

struct Launched {
  pid_t pid = -1;
  int wakeups = -1;  // read end of the pipe beside the ring: end of file once the program is gone
  int errors = -1;   // read end of the program's standard error
  int input = -1;    // write end of the program's standard input, when it was asked for
};

// The program to run: $LCDTEXT_SIM_PROGRAM if set (to try the emulator on another program),
// else <dir>/../sbin/lcdtext, else <dir>/lcdtext, where <dir> holds lcdtext-sim itself.
std::string ProgramPath(std::string* error);
// <dir>/../<package library dir>/libpanelemu.so
std::string EmulatorLibraryPath(std::string* error);

// Forks and execs the program, whose library adds its records to `ring`; stdout is inherited, and
// stdin too unless `pipeInput` asks for it through a pipe (for a live drawing that reads the
// terminal itself); stderr comes through a pipe (for a live drawing to place it, and for
// lcdtext-sim to have the last word at a hardware error). The program dies with lcdtext-sim, which
// alone shows what it does. It starts with the signals as `given`: a request to end that
// lcdtext-sim blocks across the start reaches it only as lcdtext-sim passes it on.
Launched Launch(const std::string& program, const std::string& library, const Options& options,
                const ring::SharedRing& ring, const SignalState& given, bool pipeInput,
                std::string* error);

}  // namespace sim
