// Drives the emulated machine as a program would, through the port at 0x378, and keeps what
// the machine reported, so that tests read as the datasheet's instructions and their effects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine.h"

namespace paneltest {

struct Latched : panel::Latch {
  panel::Micros t = 0;
};

class Recorder final : public panel::Listener {
 public:
  void OnLatched(panel::Micros t, const panel::Latch& latch) override {
    latched.push_back({latch, t});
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
  // For a read cycle, R/W high (bit 1 clear) with the port's data lines turned to inputs
  // (bit 5 set), as a bidirectional port can.
  static constexpr std::uint8_t kDataInputs = 0x20;
  static constexpr panel::Micros kCycle = 2000;  // longer than any instruction

  PanelTest() { PowerOn(); }

  // A new machine and panel, with the next cycle when the panel's internal reset has ended.
  void PowerOn() {
    machine_.emplace(0xC0);
    recorder_ = Recorder();
    machine_->AddListener(recorder_);
    machine_->Ioperm(0, kData, 3, true, true);
    t_ = panel::Controller::kResetTime;
  }

  // One write cycle; the next starts kCycle later.
  void Write(bool RS, std::uint8_t byte) {
    machine().Out(t_, kData, byte);
    machine().Out(t_, kControl, RS ? kDataEHigh : kInstructionEHigh);
    machine().Out(t_, kControl, kELow);
    t_ += kCycle;
  }
  void Instruction(std::uint8_t byte) { Write(false, byte); }
  void Data(std::uint8_t byte) { Write(true, byte); }
  void Text(const std::string& text) {
    for (char c : text)
      Data(static_cast<std::uint8_t>(c));
  }

  // One read cycle with the port's data lines as inputs: what the panel drove while E was
  // high. The next cycle starts kCycle later.
  std::optional<std::uint8_t> Read(bool RS) {
    auto control = static_cast<std::uint8_t>(kDataInputs | (RS ? 0x00 : 0x01));
    machine().Out(t_, kControl, control | 0x04);
    auto driven = lcd().DrivenData(t_);
    machine().Out(t_, kControl, control);
    t_ += kCycle;
    return driven;
  }
  std::optional<std::uint8_t> ReadBusyFlagAndAddress() { return Read(false); }
  std::optional<std::uint8_t> ReadData() { return Read(true); }

  panel::Machine& machine() { return *machine_; }
  const panel::Controller& lcd() const { return machine_->controller(); }

  std::optional<panel::Machine> machine_;
  Recorder recorder_;
  panel::Micros t_ = 0;
};

}  // namespace paneltest
