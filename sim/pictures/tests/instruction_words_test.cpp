// The last latched byte in words, as the live panel's status line says it: each instruction
// named by its highest set bit, and each of its arguments read from the bit the datasheet
// gives it, each argument set alone once. A bit read from the wrong place says another
// setting than the panel took.
#include "instruction_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(InstructionInWords, SaysEachInstructionAndEachOfItsArguments) {
  struct Case {
    bool rs;
    std::uint8_t byte;
    std::string words;
  };
  const Case cases[] = {
      {false, 0x00, "No operation (0x00)"},
      {false, 0x01, "Clear display"},
      {false, 0x02, "Return home"},
      {false, 0x03, "Return home"},  // the bit below the code is not read
      {false, 0x06, "Entry mode: increment, no shift"},
      {false, 0x05, "Entry mode: decrement, display shift"},
      {false, 0x0C, "Display on, cursor off, blink off"},
      {false, 0x0A, "Display off, cursor on, blink off"},
      {false, 0x09, "Display off, cursor off, blink on"},
      {false, 0x10, "Cursor shift left"},
      {false, 0x14, "Cursor shift right"},
      {false, 0x18, "Display shift left"},
      {false, 0x1C, "Display shift right"},
      {false, 0x30, "Function set: 8-bit, 1 line, 5x8 dots"},
      {false, 0x28, "Function set: 4-bit, 2 lines, 5x8 dots"},
      {false, 0x24, "Function set: 4-bit, 1 line, 5x10 dots"},
      {false, 0x7F, "Set CGRAM address 0x3F"},
      {false, 0x80, "Set DDRAM address 0x00"},
      {false, 0xC0, "Set DDRAM address 0x40"},
      {false, 0xFF, "Set DDRAM address 0x7F"},
      {true, 0x48, "Write data 0x48 'H'"},
      {true, 0x01, "Write data 0x01 'H'"},  // RS high: data, whatever its bits say
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rs ? "data " : "instruction ") << int{c.byte});
    EXPECT_EQ(sim::InstructionInWords(c.rs, c.byte, "H"), c.words);
  }
}

}  // namespace
