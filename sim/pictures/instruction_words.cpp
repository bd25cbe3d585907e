/*
 * Turns one latched byte into a status phrase: panel::Decode picks the kind of operation, and the
 * switch then takes from the byte only what that kind carries. Addresses are masked out and
 * printed in hex, while option flags go to one helper per instruction. Those helpers don't check
 * the opcode, so they must be called only after Decode has named their instruction.
 */
#include "instruction_words.h"

#include "hex.h"
#include "instructions.h"

namespace sim {
namespace {

using panel::Hex;

bool Has(std::uint8_t byte, std::uint8_t bit) { return (byte & bit) != 0; }

std::string OnOff(std::uint8_t byte, std::uint8_t bit) { return Has(byte, bit) ? "on" : "off"; }

std::string EntryModeWords(std::uint8_t byte) {
  // The leading std::string makes each + a concatenation; two bare literals could not be added.
  return std::string("Entry mode: ") + (Has(byte, panel::kEntryID) ? "increment" : "decrement") +
         (Has(byte, panel::kEntryS) ? ", display shift" : ", no shift");
}

std::string DisplayControlWords(std::uint8_t byte) {
  return "Display " + OnOff(byte, panel::kDisplayD) + ", cursor " + OnOff(byte, panel::kDisplayC) +
         ", blink " + OnOff(byte, panel::kDisplayB);
}

std::string ShiftWords(std::uint8_t byte) {
  return std::string(Has(byte, panel::kShiftSC) ? "Display" : "Cursor") + " shift " +
         (Has(byte, panel::kShiftRL) ? "right" : "left");
}

std::string FunctionSetWords(std::uint8_t byte) {
  // For example, 0x38 gives "8-bit, 2 lines, 5x8 dots".
  return std::string("Function set: ") + (Has(byte, panel::kFunctionDL) ? "8-bit" : "4-bit") +
         ", " + (Has(byte, panel::kFunctionN) ? "2 lines" : "1 line") + ", " +
         (Has(byte, panel::kFunctionF) ? "5x10" : "5x8") + " dots";
}

}  // namespace

std::string InstructionInWords(bool rs, std::uint8_t byte, std::string_view glyph) {
  using panel::Operation;
  switch (panel::Decode(rs, byte)) {
    case Operation::kWriteData:
      return "Write data " + Hex(byte) + " '" + std::string(glyph) + "'";
    case Operation::kSetDdramAddress:
      // The mask drops the opcode bit, so 0xC0 reads as address 0x40.
      return "Set DDRAM address " + Hex(byte & panel::kDdramAddressMask);
    case Operation::kSetCgramAddress:
      return "Set CGRAM address " + Hex(byte & panel::kCgramAddressMask);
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
  // Reached by kNoOperation, and by any value without a case.
  return "No operation (0x00)";
}

}  // namespace sim
