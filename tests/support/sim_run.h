// Runs lcdtext-sim as a user runs it, and with it the shipped lcdtext under the emulated panel:
// the one way the suites start the simulator.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

namespace testsupport {

// This build's lcdtext-sim with these options and the feed on its standard input, ended
// after 30 s. A case that needs more sets it on what SimOptions gives: standard input from a
// file, a limit or a privilege in the child, another program in lcdtext's place.
RunOptions SimOptions(const std::vector<std::string>& options, const std::string& feed = "");
RunResult RunSim(const std::vector<std::string>& options, const std::string& feed = "");

}  // namespace testsupport
