// Drives the emulated bench as a program would, through the port at 0x378, and keeps what
// the bench reported, so that tests read as the datasheet's instructions and their effects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench.h"

namespace paneltest {

struct Latched {
  panel::Micros t;
  bool RS;
  std::uint8_t byte;
};

class Recorder final : public panel::Listener {
 public:
  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override {
    latched.push_back({t, RS, byte});
  }
  void OnHardwareError(panel::Micros t, std::string_view text) override {
    errors.push_back(std::to_string(t) + ": " + std::string(text));
  }
  std::vector<Latched> latched;
  std::vector<std::string> errors;
};

class PanelTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kData = 0x378;
  static constexpr std::uint16_t kControl = 0x37A;
  // Control register values for a write cycle, as wired: bit 0 set = RS low, bit 1 set =
  // R/W low, bit 2 set = E high.
  static constexpr std::uint8_t kInstructionEHigh = 0x07, kDataEHigh = 0x06, kELow = 0x03;
  static constexpr panel::Micros kCycle = 2000;  // longer than any instruction

  PanelTest() : bench_(0xC0) {
    bench_.AddListener(recorder_);
    bench_.Ioperm(0, kData, 3, true, true);
  }

  // One write cycle; the next starts kCycle later.
  void Write(bool RS, std::uint8_t byte) {
    bench_.Out(t_, kData, byte);
    bench_.Out(t_, kControl, RS ? kDataEHigh : kInstructionEHigh);
    bench_.Out(t_, kControl, kELow);
    t_ += kCycle;
  }
  void Instruction(std::uint8_t byte) { Write(false, byte); }
  void Data(std::uint8_t byte) { Write(true, byte); }
  void Text(const std::string& text) {
    for (char c : text)
      Data(static_cast<std::uint8_t>(c));
  }

  const panel::Controller& lcd() const { return bench_.controller(); }

  panel::Bench bench_;
  Recorder recorder_;
  panel::Micros t_ = 0;
};

}  // namespace paneltest
