// The HD44780 instruction set: which operation a latched byte is, and how long the
// controller stays busy with it (at the nominal 270 kHz oscillator).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "clock.h"

namespace panel {

enum class Operation {
  kNoOperation,  // 0x00: not in the instruction set; the controller ignores it
  kClearDisplay,
  kReturnHome,
  kEntryModeSet,
  kDisplayControl,
  kCursorDisplayShift,
  kFunctionSet,
  kSetCgramAddress,
  kSetDdramAddress,
  kWriteData,
};

// The instruction bytes as the datasheet lays them out, for the controller that carries them
// out and for whoever says them in words. Each instruction's code is the highest bit set in
// its byte; the bits below it are its arguments, named by the datasheet's letters.
inline constexpr std::uint8_t kClearDisplayCode = 0x01;
inline constexpr std::uint8_t kReturnHomeCode = 0x02;
inline constexpr std::uint8_t kEntryModeSetCode = 0x04;
inline constexpr std::uint8_t kEntryID = 0x02;  // increment the address counter, else decrement
inline constexpr std::uint8_t kEntryS = 0x01;   // shift the display at every DDRAM write
inline constexpr std::uint8_t kDisplayControlCode = 0x08;
inline constexpr std::uint8_t kDisplayD = 0x04;  // display on
inline constexpr std::uint8_t kDisplayC = 0x02;  // cursor shown
inline constexpr std::uint8_t kDisplayB = 0x01;  // cursor blinks
inline constexpr std::uint8_t kCursorDisplayShiftCode = 0x10;
inline constexpr std::uint8_t kShiftSC = 0x08;  // shift the display, else move the cursor
inline constexpr std::uint8_t kShiftRL = 0x04;  // to the right, else to the left
inline constexpr std::uint8_t kFunctionSetCode = 0x20;
inline constexpr std::uint8_t kFunctionDL = 0x10;  // 8-bit interface, else 4-bit
inline constexpr std::uint8_t kFunctionN = 0x08;   // two lines, else one
inline constexpr std::uint8_t kFunctionF = 0x04;   // 5x10 dots, else 5x8
inline constexpr std::uint8_t kSetCgramAddressCode = 0x40;
inline constexpr std::uint8_t kCgramAddressMask = 0x3F;  // the address it sets
inline constexpr std::uint8_t kSetDdramAddressCode = 0x80;
inline constexpr std::uint8_t kDdramAddressMask = 0x7F;  // the address it sets

// An instruction is named by its highest set bit.
constexpr Operation Decode(bool RS, std::uint8_t byte) {
  if (RS) return Operation::kWriteData;
  if (byte & kSetDdramAddressCode) return Operation::kSetDdramAddress;
  if (byte & kSetCgramAddressCode) return Operation::kSetCgramAddress;
  if (byte & kFunctionSetCode) return Operation::kFunctionSet;
  if (byte & kCursorDisplayShiftCode) return Operation::kCursorDisplayShift;
  if (byte & kDisplayControlCode) return Operation::kDisplayControl;
  if (byte & kEntryModeSetCode) return Operation::kEntryModeSet;
  if (byte & kReturnHomeCode) return Operation::kReturnHome;
  if (byte & kClearDisplayCode) return Operation::kClearDisplay;
  return Operation::kNoOperation;
}

struct OperationInfo {
  Operation operation;
  std::string_view name;
  Micros executionTime;
};

// Every operation's busy time, in one place. The datasheet leaves the clear time blank;
// every other source gives it the home time. Byte 0x00 is taken to cost one ordinary cycle.
inline constexpr std::array<OperationInfo, 10> kOperations = {{
    {Operation::kNoOperation, "no operation", 37},
    {Operation::kClearDisplay, "clear display", 1520},
    {Operation::kReturnHome, "return home", 1520},
    {Operation::kEntryModeSet, "entry mode set", 37},
    {Operation::kDisplayControl, "display control", 37},
    {Operation::kCursorDisplayShift, "cursor/display shift", 37},
    {Operation::kFunctionSet, "function set", 37},
    {Operation::kSetCgramAddress, "set CGRAM address", 37},
    {Operation::kSetDdramAddress, "set DDRAM address", 37},
    {Operation::kWriteData, "write data", 37},
}};

constexpr const OperationInfo& Info(Operation operation) {
  for (const auto& info : kOperations) {
    if (info.operation == operation) return info;
  }
  return kOperations[0];  // unreachable: the table holds every operation
}

}  // namespace panel
