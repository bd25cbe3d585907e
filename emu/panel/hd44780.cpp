#include "hd44780.h"

#include <string>

#include "hex.h"

namespace panel {
namespace {

constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kCgramAddressMask = 0x3F;
constexpr std::uint8_t kDdramAddressMask = 0x7F;

// Instruction argument bits, as the datasheet places them.
constexpr std::uint8_t kEntryID = 0x02, kEntryS = 0x01;
constexpr std::uint8_t kDisplayD = 0x04, kDisplayC = 0x02, kDisplayB = 0x01;
constexpr std::uint8_t kShiftSC = 0x08, kShiftRL = 0x04;
constexpr std::uint8_t kFunctionDL = 0x10, kFunctionN = 0x08, kFunctionF = 0x04;

bool ValidDdramAddress(std::uint8_t address, bool N) {
  if (!N) return address < kOneLineLength;
  return address < kRowStart[0] + kTwoLineLength ||
         (address >= kRowStart[1] && address < kRowStart[1] + kTwoLineLength);
}

// The address that follows `address` as the counter moves through DDRAM: in two-line mode it
// jumps from the end of one line to the start of the other (counting down, from the start of
// one to the end of the other), and in one-line mode it wraps between 0x4F and 0x00.
std::uint8_t NextDdramAddress(std::uint8_t address, bool increment, bool N) {
  if (N && increment) {
    if (address == kRowEnd[0]) return kRowStart[1];
    if (address == kRowEnd[1]) return kRowStart[0];
  } else if (N) {
    if (address == kRowStart[1]) return kRowEnd[0];
    if (address == kRowStart[0]) return kRowEnd[1];
  } else if (increment && address == kOneLineEnd) {
    return kRowStart[0];
  } else if (!increment && address == kRowStart[0]) {
    return kOneLineEnd;
  }
  return static_cast<std::uint8_t>((address + (increment ? 1 : -1)) & kDdramAddressMask);
}

}  // namespace

Controller::Controller(Listener& events) : events_(events) {
  ddram_.fill(kSpace);
  for (int address = 0; address < kCgramSize; ++address)
    cgram_[static_cast<std::size_t>(address)] = CgramAtPowerOn(address);
}

void Controller::Drive(Micros t, const BusLines& lines) {
  // The byte, RS and R/W are those set up before the edge: a write that lowers E and changes
  // RS at once leaves no hold time, and the controller has already sampled the old levels.
  BusLines before = old_;
  old_ = lines;
  if (before.E && !lines.E) FallingEdge(t, before);
}

std::optional<std::uint8_t> Controller::DrivenData(Micros t) const {
  if (!old_.E || !old_.RW) return std::nullopt;
  std::uint8_t byte = old_.RS ? DataAtAddressCounter()
                              : static_cast<std::uint8_t>((t < busyUntil_ ? kBusyFlag : 0) | AC_);
  if (flags_.DL) return byte;
  return static_cast<std::uint8_t>(readLowHalfNext_ ? byte << 4 : byte & 0xF0);
}

void Controller::FallingEdge(Micros t, const BusLines& lines) {
  if (lines.RW) {
    ReadCycle(t, lines.RS);
    return;
  }
  if (t < busyUntil_) {
    ReportBusyAccess(t, "write");
    return;
  }
  std::uint8_t byte = lines.DB;
  if (!flags_.DL) {
    // 4-bit interface: DB4-DB7 carry the high half first, then the low half.
    if (!highNibble_) {
      highNibble_ = static_cast<std::uint8_t>(lines.DB & 0xF0);
      return;
    }
    byte = static_cast<std::uint8_t>(*highNibble_ | (lines.DB >> 4));
    highNibble_.reset();
  }
  Take(t, lines.RS, byte);
}

// The busy flag and AC may be read at any time and change nothing. A data read is an
// operation like a write: refused while busy, then AC moves as the entry mode says (no
// display shift), and the controller is busy for it.
void Controller::ReadCycle(Micros t, bool RS) {
  if (!flags_.DL) {
    readLowHalfNext_ = !readLowHalfNext_;
    if (readLowHalfNext_) return;  // the high half was read; the read ends with the low half
  }
  if (!RS) return;
  if (t < busyUntil_) {
    ReportBusyAccess(t, "data read");
    return;
  }
  MoveAddressCounter(flags_.ID);
  functionSetLocked_ = true;
  busyWith_ = "read data";
  busyUntil_ = t + kReadDataTime;
  events_.OnStateChanged(t);
}

// An access made while the controller is still busy is lost; it is reported as a fault of the
// driver that made it.
void Controller::ReportBusyAccess(Micros t, const char* access) {
  events_.OnHardwareError(t, std::string(access) + " while the controller was busy with " +
                                 std::string(busyWith_) + " until " + std::to_string(busyUntil_) +
                                 " us");
}

void Controller::Take(Micros t, bool RS, std::uint8_t byte) {
  events_.OnLatched(t, RS, byte);
  Operation operation = Decode(RS, byte);
  Execute(t, operation, byte);
  if (operation != Operation::kFunctionSet && operation != Operation::kNoOperation) {
    functionSetLocked_ = true;
  }
  busyWith_ = Info(operation).name;
  busyUntil_ = t + Info(operation).executionTime;
  events_.OnStateChanged(t);
}

void Controller::Execute(Micros t, Operation operation, std::uint8_t byte) {
  switch (operation) {
    case Operation::kNoOperation:
      break;
    case Operation::kClearDisplay:
      ddram_.fill(kSpace);
      flags_.ID = true;
      [[fallthrough]];
    case Operation::kReturnHome:
      AC_ = 0;
      addressesCgram_ = false;
      displayShift_ = 0;
      break;
    case Operation::kEntryModeSet:
      flags_.ID = (byte & kEntryID) != 0;
      flags_.S = (byte & kEntryS) != 0;
      break;
    case Operation::kDisplayControl:
      flags_.D = (byte & kDisplayD) != 0;
      flags_.C = (byte & kDisplayC) != 0;
      flags_.B = (byte & kDisplayB) != 0;
      break;
    case Operation::kCursorDisplayShift:
      if (byte & kShiftSC) {
        ShiftDisplay((byte & kShiftRL) == 0);
      } else {
        MoveAddressCounter((byte & kShiftRL) != 0);
      }
      break;
    case Operation::kFunctionSet:
      SetFunction(byte);
      break;
    case Operation::kSetCgramAddress:
      AC_ = byte & kCgramAddressMask;
      addressesCgram_ = true;
      break;
    case Operation::kSetDdramAddress:
      SetDdramAddress(t, byte & kDdramAddressMask);
      break;
    case Operation::kWriteData:
      WriteData(byte);
      break;
  }
}

// Past the head of the program a function set that keeps DL is not executed at all: N and F
// keep their values too.
void Controller::SetFunction(std::uint8_t byte) {
  bool DL = (byte & kFunctionDL) != 0;
  if (functionSetLocked_ && DL == flags_.DL) return;
  flags_.DL = DL;
  flags_.N = (byte & kFunctionN) != 0;
  flags_.F = (byte & kFunctionF) != 0;
}

void Controller::SetDdramAddress(Micros t, std::uint8_t address) {
  if (!ValidDdramAddress(address, flags_.N)) {
    events_.OnHardwareError(t, "set DDRAM address " + Hex(address) + ": no display RAM there in " +
                                   (flags_.N ? "two-line" : "one-line") + " mode");
  }
  AC_ = address;
  addressesCgram_ = false;
}

void Controller::WriteData(std::uint8_t byte) {
  if (addressesCgram_) {
    cgram_[AC_ % kCgramSize] = byte;
    MoveAddressCounter(flags_.ID);
    return;  // CGRAM writes never shift the display
  }
  ddram_[DdramIndex(AC_)] = byte;
  MoveAddressCounter(flags_.ID);
  if (flags_.S) ShiftDisplay(flags_.ID);
}

std::uint8_t Controller::DataAtAddressCounter() const {
  return addressesCgram_ ? cgram_[AC_ % kCgramSize] : ddram_[DdramIndex(AC_)];
}

void Controller::MoveAddressCounter(bool increment) {
  if (addressesCgram_) {
    AC_ = static_cast<std::uint8_t>((AC_ + (increment ? 1 : -1)) & kCgramAddressMask);
  } else {
    AC_ = NextDdramAddress(AC_, increment, flags_.N);
  }
}

void Controller::ShiftDisplay(bool left) {
  displayShift_ = (displayShift_ + (left ? 1 : kOneLineLength - 1)) % kOneLineLength;
}

std::size_t Controller::DdramIndex(std::uint8_t address) const {
  // Addresses outside the map (already reported) land on a cell of the same line.
  address &= kDdramAddressMask;
  if (!flags_.N) return static_cast<std::size_t>(address % kOneLineLength);
  if (address >= kRowStart[1]) {
    return static_cast<std::size_t>(kTwoLineLength + (address - kRowStart[1]) % kTwoLineLength);
  }
  return static_cast<std::size_t>(address % kTwoLineLength);
}

}  // namespace panel
