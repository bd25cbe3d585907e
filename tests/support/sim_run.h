// Runs the shipped lcdtext under the emulated panel (lcdtext-sim) and reads back what the
// emulator reports: the bytes the panel latched, the port accesses and the final screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace lcdtest {

// lcdtext-sim with these options and the feed on its standard input.
testsupport::RunOptions SimOptions(const std::vector<std::string>& options,
                                   const std::string& feed);
testsupport::RunResult RunSim(const std::vector<std::string>& options, const std::string& feed);

// One line of --io: "<t> out 0x378 0x38" or "<t> in 0x37A 0xC0".
struct PortAccess {
  long time = 0;
  bool isWrite = false;
  unsigned port = 0;
  unsigned value = 0;
};

// The --io lines of an output, in order; other lines (such as --trace's) are left out.
std::vector<PortAccess> PortAccesses(const std::string& out);

// One line of --trace: "<t> I 0x38" (an instruction) or "<t> D 0x41" (a character).
struct Latch {
  long time = 0;
  char kind = '?';
  unsigned byte = 0;
};

// The --trace lines of an output (or of an ExpectedTrace), in order.
std::vector<Latch> Latches(const std::string& out);

// The same lines without their times, "I 0x38" or "D 0x41", for a run on another clock.
std::string UntimedTrace(const std::string& out);

// An output of --screen split into what came before and the two screen lines at its end.
struct ScreenOutput {
  std::string before;
  std::string screen;
};
ScreenOutput SplitScreen(const std::string& out);

// The two lines --screen prints for rows of plain ASCII, each padded with spaces to 20.
std::string Screen(const std::string& top, const std::string& bottom);

// Line-by-line comparison whose message names the first line that differs, with unprintable
// bytes shown, so that a long trace does not bury the fault.
testing::AssertionResult SameLines(const std::string& expected, const std::string& actual);

}  // namespace lcdtest
