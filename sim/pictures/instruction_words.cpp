#include "instruction_words.h"

#include <cstdio>

#include "instructions.h"

namespace sim {
namespace {

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

bool Has(std::uint8_t byte, std::uint8_t bit) { return (byte & bit) != 0; }

std::string OnOff(std::uint8_t byte, std::uint8_t bit) { return Has(byte, bit) ? "on" : "off"; }

std::string EntryModeWords(std::uint8_t byte) {
  return std::string("Entry mode: ") + (Has(byte, 0x02) ? "increment" : "decrement") +
         (Has(byte, 0x01) ? ", display shift" : ", no shift");
}

std::string DisplayControlWords(std::uint8_t byte) {
  return "Display " + OnOff(byte, 0x04) + ", cursor " + OnOff(byte, 0x02) + ", blink " +
         OnOff(byte, 0x01);
}

std::string ShiftWords(std::uint8_t byte) {
  return std::string(Has(byte, 0x08) ? "Display" : "Cursor") + " shift " +
         (Has(byte, 0x04) ? "right" : "left");
}

std::string FunctionSetWords(std::uint8_t byte) {
  return std::string("Function set: ") + (Has(byte, 0x10) ? "8-bit" : "4-bit") + ", " +
         (Has(byte, 0x08) ? "2 lines" : "1 line") + ", " + (Has(byte, 0x04) ? "5x10" : "5x8") +
         " dots";
}

}  // namespace

std::string InstructionInWords(bool rs, std::uint8_t byte, std::string_view glyph) {
  using panel::Operation;
  switch (panel::Decode(rs, byte)) {
    case Operation::kWriteData:
      return "Write data " + Hex(byte) + " '" + std::string(glyph) + "'";
    case Operation::kSetDdramAddress:
      return "Set DDRAM address " + Hex(byte & 0x7F);
    case Operation::kSetCgramAddress:
      return "Set CGRAM address " + Hex(byte & 0x3F);
    case Operation::kFunctionSet:
      return FunctionSetWords(byte);
    case Operation::kCursorDisplayShift:
      return ShiftWords(byte);
    case Operation::kDisplayControl:
      return DisplayControlWords(byte);
    case Operation::kEntryModeSet:
      return EntryModeWords(byte);
    case Operation::kReturnHome:
      return "Return home";
    case Operation::kClearDisplay:
      return "Clear display";
    case Operation::kNoOperation:
      break;
  }
  return "No operation (0x00)";
}

}  // namespace sim
