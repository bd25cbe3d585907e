// The HD44780 controller as its pins see it: it reacts to changes of RS, R/W, E and DB0-DB7,
// takes a byte on the falling edge of E in a write cycle (R/W low), and drives DB0-DB7 while
// E is high in a read cycle (R/W high), carrying the read out as E falls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "clock.h"
#include "events.h"
#include "geometry.h"
#include "instructions.h"
#include "wiring.h"

namespace panel {

// The controller's registers, named as in the datasheet. The defaults are the state after
// the internal reset at power-on (clear, 8-bit, one line, 5x8 dots, display off, increment).
struct ControllerFlags {
  bool ID = true;  // entry mode: increment the address counter
  bool S = false;  // entry mode: shift the display on every DDRAM write
  bool D = false;  // display on
  bool C = false;  // cursor shown
  bool B = false;  // cursor blinks
  bool DL = true;  // 8-bit interface
  bool N = false;  // two lines
  bool F = false;  // 5x10 dots
};

class Controller {
 public:
  static constexpr int kCgramSize = 64;

  // CGRAM's contents at power-on are undefined on a real panel. Here every CGRAM character
  // starts as a checkerboard (rows #.#.# and .#.#. in turn), so that a character a program
  // shows without defining it stands out, in the dots as in the text's light shade.
  static constexpr std::uint8_t CgramAtPowerOn(int address) { return address % 2 ? 0x0A : 0x15; }

  // After power-on (t = 0) the controller is busy with its internal reset for this long.
  static constexpr Micros kResetTime = 10000;
  static constexpr Micros kReadDataTime = 37;
  static constexpr std::uint8_t kBusyFlag = 0x80;  // DB7 when the busy flag and AC are read
  // A blinking cell alternates between all dots on and its character, each phase this long:
  // the datasheet's 409.6 ms, given for a 250 kHz clock. The phase scales with the clock (the
  // datasheet's own example: 379.2 ms at the 270 kHz the execution times are given for), so
  // a module shows about 0.4 s either way; the emulator keeps the datasheet's figure.
  static constexpr Micros kBlinkPhaseTime = 409'600;

  explicit Controller(Listener& events);

  // New levels on the controller's inputs at time t.
  void Drive(Micros t, const BusLines& lines);

  // What the controller drives on DB0-DB7 at time t: in a read cycle (E high, R/W high) the
  // busy flag and AC (RS low) or the data at AC (RS high); on a 4-bit interface one half of
  // it on DB4-DB7, the high half first. Nothing outside a read cycle.
  std::optional<std::uint8_t> DrivenData(Micros t) const;

  const ControllerFlags& flags() const { return flags_; }
  std::uint8_t AC() const { return AC_; }
  bool AddressesCgram() const { return addressesCgram_; }
  int DisplayShift() const { return displayShift_; }  // places moved left, 0-79
  std::uint8_t Ddram(std::uint8_t address) const { return ddram_[DdramIndex(address)]; }
  std::uint8_t Cgram(std::uint8_t address) const { return cgram_[address % kCgramSize]; }
  Micros BusyUntil() const { return busyUntil_; }

 private:
  void FallingEdge(Micros t, const BusLines& lines);
  void ReadCycle(Micros t, bool RS);
  void ReportBusyAccess(Micros t, const char* access);
  void Take(Micros t, bool RS, std::uint8_t byte);
  void Execute(Micros t, Operation operation, std::uint8_t byte);
  void SetFunction(std::uint8_t byte);
  void WriteData(std::uint8_t byte);
  std::uint8_t DataAtAddressCounter() const;
  void SetDdramAddress(Micros t, std::uint8_t address);
  void MoveAddressCounter(bool increment);
  void ShiftDisplay(bool left);
  std::size_t DdramIndex(std::uint8_t address) const;

  Listener& events_;
  BusLines old_;
  Micros busyUntil_ = kResetTime;
  std::string_view busyWith_ = "the internal reset after power-on";
  // The datasheet's rule: a function set is executed at the head of a program, before any
  // other instruction, and after that only when it changes DL.
  bool functionSetLocked_ = false;
  std::optional<std::uint8_t> highNibble_;  // 4-bit interface: first half of a write
  bool readLowHalfNext_ = false;            // 4-bit interface: the high half has been read
  ControllerFlags flags_;
  std::uint8_t AC_ = 0;
  bool addressesCgram_ = false;
  int displayShift_ = 0;
  std::array<std::uint8_t, kDdramSize> ddram_;
  std::array<std::uint8_t, kCgramSize> cgram_{};
};

}  // namespace panel
