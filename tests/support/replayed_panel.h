// What the panel made of a recorded port log: the log replayed into a fresh emulated panel,
// with the bytes it latched and every fall of E at the host's wall clock, and the rows it
// shows at the end. For the suites that hold a guest's panel against lcdtext-sim's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "qemu_trace.h"
#include "wiring.h"

namespace testsupport {

struct ReplayedPanel {
  struct Latch {
    std::uint64_t wallMicros = 0;
    bool RS = false;  // high: data, low: instruction
    std::uint8_t byte = 0;
  };

  // A fall of E, whatever the panel made of it: a write that latched a byte, or a read (R/W
  // high) in which the panel drove the data lines.
  struct Strobe {
    std::uint64_t wallMicros = 0;
    panel::BusLines lines;  // as E fell
  };

  std::vector<Latch> latches;
  std::vector<Strobe> strobes;
  std::string hardwareErrors;                         // what the panel objected to, a line each
  std::array<std::string, panel::kVisibleRows> rows;  // shown at the end, in UTF-8
  std::string logError;  // why the log was read only up to a line (Trace::error), or empty
  std::uint8_t addressCounter = 0;  // the controller's AC at the end
};

// The log as read, its accesses replayed up to where the reading stopped, if it did.
ReplayedPanel ReplayPanel(const portlog::Trace& trace);
ReplayedPanel ReplayPanel(const std::vector<portlog::Access>& accesses);

// The latches as lcdtext-sim --trace prints them, without the time: "I 0x38", one a line.
std::string TraceText(const std::vector<ReplayedPanel::Latch>& latches);

}  // namespace testsupport
