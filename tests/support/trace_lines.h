// What lcdtext-sim --io and --trace print, read back a line at a time.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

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

// The --trace lines of an output (or of an expected trace written as --trace prints it), in
// order.
std::vector<Latch> Latches(const std::string& out);

// The same lines without their times, "I 0x38" or "D 0x41", for a run on another clock.
std::string UntimedTrace(const std::string& out);

}  // namespace testsupport
