// Runs lcdtext-sim on porttool with a script of commands, and builds such scripts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"
#include "sim_run.h"

namespace simtest {

// lcdtext-sim with porttool in lcdtext's place, the script on its standard input.
inline testsupport::RunResult RunPorttool(const std::vector<std::string>& options,
                                          const std::string& script) {
  testsupport::RunOptions run = testsupport::SimOptions(options, script);
  run.env = {{"LCDTEXT_SIM_PROGRAM", PORTTOOL_PATH}};
  return testsupport::Run(run);
}

// One write cycle to the panel as its driver does it: the byte on the data register, E
// raised with RS (control bit 0 set: instruction) and R/W low, a wait, E lowered, a wait.
inline std::string Cycle(bool RS, int byte, int waitMicros = 100) {
  char text[160];
  std::snprintf(text, sizeof text,
                "out 0x378 0x%02X\nout 0x37A 0x%02X\nusleep %d\nout 0x37A 0x%02X\nusleep %d\n",
                byte, RS ? 0x06 : 0x07, waitMicros, RS ? 0x02 : 0x03, waitMicros);
  return text;
}

inline const std::string kGrantParallelPort = "ioperm 0x378 3\n";

// The panel powers on as the program starts and takes nothing in the 10 ms of its internal
// reset: a script waits that long before its first cycle.
inline const std::string kPanelReset = "usleep 10000\n";

}  // namespace simtest
