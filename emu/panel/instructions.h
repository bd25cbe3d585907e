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

// An instruction is named by its highest set bit.
constexpr Operation Decode(bool RS, std::uint8_t byte) {
  if (RS) return Operation::kWriteData;
  if (byte & 0x80) return Operation::kSetDdramAddress;
  if (byte & 0x40) return Operation::kSetCgramAddress;
  if (byte & 0x20) return Operation::kFunctionSet;
  if (byte & 0x10) return Operation::kCursorDisplayShift;
  if (byte & 0x08) return Operation::kDisplayControl;
  if (byte & 0x04) return Operation::kEntryModeSet;
  if (byte & 0x02) return Operation::kReturnHome;
  if (byte & 0x01) return Operation::kClearDisplay;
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
