// How the panel is wired to the parallel port's connector: pin 1 -> RS, pin 14 -> R/W,
// pin 16 -> E, pins 2-9 -> DB0-DB7.
#pragma once

#include <cstdint>

#include "parallel_port.h"

namespace panel {

// The controller's inputs; true is high.
struct BusLines {
  bool RS = false;  // high: data, low: instruction
  bool RW = false;  // high: read, low: write
  bool E = false;
  std::uint8_t DB = 0;
};

constexpr BusLines Wire(const ConnectorPins& pins) {
  return BusLines{.RS = pins.pin1, .RW = pins.pin14, .E = pins.pin16, .DB = pins.data};
}

}  // namespace panel
