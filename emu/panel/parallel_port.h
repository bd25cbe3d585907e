// The PC parallel port (SPP) seen from both sides: the registers a program reads and writes,
// and the levels they put on the DB-25 connector's pins.
#pragma once

#include <cstdint>

namespace panel {

// Connector levels; true is high.
struct ConnectorPins {
  std::uint8_t data = 0;  // pins 2-9 carry D0-D7
  bool pin1 = true;       // nSTROBE
  bool pin14 = true;      // nAUTOFEED
  bool pin16 = false;     // nINIT
  bool pin17 = true;      // nSELECT IN

  bool operator==(const ConnectorPins&) const = default;
};

class ParallelPort {
 public:
  static constexpr std::uint16_t kDataOffset = 0;
  static constexpr std::uint16_t kStatusOffset = 1;
  static constexpr std::uint16_t kControlOffset = 2;
  static constexpr std::uint16_t kRegisterCount = 3;

  // Control register bits and their polarity at the connector.
  static constexpr std::uint8_t kStrobe = 0x01;    // pin 1, inverted
  static constexpr std::uint8_t kAutofeed = 0x02;  // pin 14, inverted
  static constexpr std::uint8_t kInit = 0x04;      // pin 16, not inverted
  static constexpr std::uint8_t kSelectIn = 0x08;  // pin 17, inverted
  // Set: the data lines are inputs (on bidirectional ports), so something else may drive them.
  static constexpr std::uint8_t kDataInputs = 0x20;

  // Nothing drives the status lines, so they float high; BUSY (bit 7) reads inverted, and
  // the unused bits 0-2 read as ones on common ports.
  static constexpr std::uint8_t kStatusIdle = 0x7F;

  // The control register at power-on, unless a user or a test chooses another: INIT (bit 2)
  // clear, so that E is low and the panel latches nothing before a program raises it; bits 6
  // and 7, which drive no pin, set.
  static constexpr std::uint8_t kControlAtPowerOn = 0xC0;

  // Real ports disagree on what the control register reads back; this one returns the last
  // value written, starting from a value chosen at power-on.
  explicit ParallelPort(std::uint8_t controlAtPowerOn) : control_(controlAtPowerOn) {}

  void Write(std::uint16_t offset, std::uint8_t value);
  std::uint8_t Read(std::uint16_t offset) const;
  ConnectorPins Pins() const;
  // Whether the port drives pins 2-9 itself (control bit 5 clear).
  bool DrivesData() const { return (control_ & kDataInputs) == 0; }

 private:
  std::uint8_t data_ = 0;
  std::uint8_t control_;
};

}  // namespace panel
