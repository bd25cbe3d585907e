// A byte the controller took on a fall of E, and the one way the emulator writes one down.
#pragma once

#include <cstdint>
#include <string>

namespace panel {

struct Latch {
  bool RS = false;  // high: data, for the display or character RAM; low: an instruction
  std::uint8_t byte = 0;

  bool operator==(const Latch&) const = default;
};

// "I 0x38" for an instruction, "D 0x41" for data: the latch as lcdtext-sim --trace lists it,
// after its time.
std::string LatchText(const Latch& latch);

}  // namespace panel
