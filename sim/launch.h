// Starting the emulated program: lcdtext as installed beside lcdtext-sim, with the emulator
// library preloaded, the record pipe passed down and port privileges removed.
#pragma once

#include <sys/types.h>

#include <string>

#include "options.h"

namespace sim {

struct Launched {
  pid_t pid = -1;
  int records = -1;  // read end of the record pipe
  int errors = -1;   // read end of the program's standard error
};

// The program to run: $LCDTEXT_SIM_PROGRAM if set (to try the emulator on another program),
// else <dir>/../sbin/lcdtext, else <dir>/lcdtext, where <dir> holds lcdtext-sim itself.
std::string ProgramPath(std::string* error);
// <dir>/../<package library dir>/libpanelemu.so
std::string EmulatorLibraryPath(std::string* error);

// Forks and execs the program; stdin and stdout are inherited, stderr comes through a pipe
// (for a live drawing to place it, and for lcdtext-sim to have the last word at a hardware
// error).
Launched Launch(const std::string& program, const std::string& library, const Options& options,
                std::string* error);

}  // namespace sim
