// Hexadecimal as the emulator's messages and views write it, and a latch as --trace lists it.
// A digit too few or in lower case is another text than lcdtext-sim(1) shows its users.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hex.h"
#include "latch.h"

namespace {

TEST(HexTest, WritesUpperCaseDigitsAtLeastAsManyAsAsked) {
  struct Case {
    std::uint64_t value;
    int digits;
    std::string text;
  };
  const Case cases[] = {
      {0x00, 2, "0x00"},
      {0x05, 2, "0x05"},
      {0xAB, 2, "0xAB"},
      {0xAB, 1, "0xAB"},   // never fewer than the value needs
      {0x7A, 3, "0x07A"},  // a port's three digits
      {0x378, 3, "0x378"},
      {0x12345, 3, "0x12345"},                        // wider when the value is
      {0xFFFFFFFFFFFFFFFF, 2, "0xFFFFFFFFFFFFFFFF"},  // the widest value
      {0x7FFE, 16, "0x0000000000007FFE"},             // an address, as wide as a pointer
      {0x1, 40, "0x0000000000000001"},                // at most 16 digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(panel::Hex(c.value, c.digits), c.text);
    char out[panel::kHexSize + 1];
    out[panel::kHexSize] = '!';
    std::size_t length = panel::WriteHex(out, c.value, c.digits);
    EXPECT_EQ(std::string(out, length), c.text);
    EXPECT_EQ(out[panel::kHexSize], '!') << "written past kHexSize";
  }
}

TEST(LatchTextTest, NamesAnInstructionIAndDataDWithTheByteInTwoDigits) {
  EXPECT_EQ(panel::LatchText({false, 0x38}), "I 0x38");
  EXPECT_EQ(panel::LatchText({true, 0x41}), "D 0x41");
  EXPECT_EQ(panel::LatchText({true, 0x05}), "D 0x05");
  EXPECT_EQ(panel::LatchText({false, 0xFF}), "I 0xFF");
}

}  // namespace
