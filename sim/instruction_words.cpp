/*
 * Puts one byte sent to the panel into words: as data when rs is set, otherwise as the instruction
 * its highest set bit selects. The helpers read argument bits only, so they rely on
 * InstructionInWords having picked the instruction first.
 */
#include "instruction_words.h"

#include <cstdio>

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

// The two lowest bits have no effect on the words: 0x38 and 0x3B both give "8-bit, 2 lines, 5x8
// dots".
std::string FunctionSetWords(std::uint8_t byte) {
  return std::string("Function set: ") + (Has(byte, 0x10) ? "8-bit" : "4-bit") + ", " +
         (Has(byte, 0x08) ? "2 lines" : "1 line") + ", " + (Has(byte, 0x04) ? "5x10" : "5x8") +
         " dots";
}

}  // namespace

std::string InstructionInWords(bool rs, std::uint8_t byte, std::string_view glyph) {
  // The glyph comes from the caller and is used for data only.
  if (rs) return "Write data " + Hex(byte) + " '" + std::string(glyph) + "'";
  // The highest set bit selects the instruction; the bits below it are its arguments.
  if (Has(byte, 0x80)) return "Set DDRAM address " + Hex(byte & 0x7F);
  // The tests must run from the high bit down: 0xC0 also has bit 0x40 set, but is DDRAM address
  // 0x40.
  if (Has(byte, 0x40)) return "Set CGRAM address " + Hex(byte & 0x3F);
  if (Has(byte, 0x20)) return FunctionSetWords(byte);
  if (Has(byte, 0x10)) return ShiftWords(byte);
  if (Has(byte, 0x08)) return DisplayControlWords(byte);
  if (Has(byte, 0x04)) return EntryModeWords(byte);
  if (Has(byte, 0x02)) return "Return home";
  if (Has(byte, 0x01)) return "Clear display";
  // Only a zero byte gets here, since all eight bits have been tested.
  return "No instruction (0x00)";
}

}  // namespace sim
