// The A00 character ROM as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "char_rom.h"

namespace {

TEST(A00GlyphTest, CodesShowAsTheRomDrawsThem) {
  struct Case {
    std::uint8_t code;
    std::string utf8;
  };
  const Case cases[] = {
      {0x00, "\u2591"},  {0x07, "\u2591"},
      {0x0F, "\u2591"},  {0x10, " "},
      {0x1F, " "},       {0x20, " "},
      {0x41, "A"},       {0x5B, "["},
      {0x5C, "\u00A5"},  {0x5D, "]"},
      {0x7D, "}"},       {0x7E, "\u2192"},
      {0x7F, "\u2190"},  {0x80, " "},
      {0x9F, " "},       {0xA0, " "},
      {0xA1, "\uFF61"},  {0xB1, "\uFF71"},
      {0xDF, "\uFF9F"},  {0xE0, "\u03B1"},
      {0xE4, "\u03BC"},  {0xE9, "\u207B\u00B9"},
      {0xEF, "\u00F6"},  {0xF2, "\u03B8"},
      {0xF8, "x\u0304"}, {0xFA, "\u5343"},
      {0xFC, "\u5186"},  {0xFE, " "},
      {0xFF, "\u2588"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.code});
    EXPECT_EQ(std::string(panel::A00Glyph(c.code)), c.utf8);
  }
}

TEST(A00GlyphTest, PrintableAsciiOtherThanBackslashIsItself) {
  for (int code = 0x20; code <= 0x7D; ++code) {
    if (code == 0x5C) continue;
    EXPECT_EQ(std::string(panel::A00Glyph(static_cast<std::uint8_t>(code))),
              std::string(1, static_cast<char>(code)));
  }
}

}  // namespace
