// The character generator: the dots of ROMs A00 and A02, their look-alikes as UTF-8, and the
// code that shows a character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "char_rom.h"
#include "hex.h"
#include "utf8.h"

namespace {

using panel::Hex;
using panel::OnlyCharacter;
using panel::Rom;

// Labels the failure traces; anything but kA00 reads as A02, which is enough for the two ROMs used
// here.
const char* Name(Rom rom) { return rom == Rom::kA00 ? "A00" : "A02"; }

// A glyph drawn as 8 rows of 5 dots, '#' lit, '.' dark, leftmost dot first.
std::vector<std::string> Picture(const panel::Glyph& glyph) {
  std::vector<std::string> rows;
  for (std::uint8_t bits : glyph) {
    std::string row;
    // Going from the highest column bit down makes the string read left to right: 0x11 becomes
    // "#...#". Bits above the fifth column are never drawn, so a stray one would not show in a
    // picture.
    for (int bit = panel::kGlyphColumns - 1; bit >= 0; --bit)
      row += (bits >> bit) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Comparing pictures instead of bytes lets a failure print the drawn rows. The top row of A00's
// 'A', ".###.", stands for the bits 0x0E.
TEST(RomGlyphTest, DrawsTheDatasheetsDotsWithTheLeftmostDotInBit4) {
  struct Case {
    Rom rom;
    std::uint8_t code;
    std::vector<std::string> rows;
  };
  // Codes on which the ROMs disagree appear once for each: 0x5C is a yen sign in A00 and a
  // backslash in A02, 0x7E an arrow and a tilde.
  const Case cases[] = {
      {Rom::kA00,
       0x2F,  // a slash: the top row's only dot is the rightmost, bit 0
       {".....", "....#", "...#.", "..#..", ".#...", "#....", ".....", "....."}},
      {Rom::kA00, 0x41, {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "....."}},
      // The seven with its corner stroke, as the datasheet draws it.
      {Rom::kA00, 0x37, {"#####", "#...#", "....#", "...#.", "..#..", "..#..", "..#..", "....."}},
      {Rom::kA00, 0x5C, {"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."}},
      {Rom::kA00, 0x7E, {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."}},
      {Rom::kA00, 0xDF, {"###..", "#.#..", "###..", ".....", ".....", ".....", ".....", "....."}},
      {Rom::kA00, 0xFD, {".....", "..#..", ".....", "#####", ".....", "..#..", ".....", "....."}},
      // g with its descender: the first 8 rows of the 5x10 glyph.
      {Rom::kA00, 0xE7, {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#"}},
      {Rom::kA00, 0xFF, {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"}},
      // A02 draws one row lower than A00 and uses the 8th row.
      {Rom::kA02, 0x41, {".....", "..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"}},
      {Rom::kA02, 0x5C, {".....", ".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}},
      {Rom::kA02, 0x7E, {".....", ".....", ".....", ".....", ".##.#", "#..#.", ".....", "....."}},
      {Rom::kA02, 0xC4, {".#.#.", ".....", "..#..", ".#.#.", "#...#", "#####", "#...#", "#...#"}},
  };
  for (const auto& c : cases) {
    // The cases share one expectation, so the trace is what tells which ROM and code failed.
    SCOPED_TRACE(testing::Message() << Name(c.rom) << " " << Hex(c.code));
    EXPECT_EQ(Picture(panel::RomGlyph(c.rom, c.code)), c.rows);
  }
}

// Sweeps the full code range of both ROMs, and looks at the raw row bytes because Picture drops
// the bits above the dots.
TEST(RomGlyphTest, CgramCodesAreDarkInTheRomAndNoRowHasMoreThanFiveDots) {
  for (Rom rom : {Rom::kA00, Rom::kA02}) {
    // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the
    // loop would never end.
    for (unsigned code = 0; code < 256; ++code) {
      SCOPED_TRACE(testing::Message() << Name(rom) << " " << Hex(code));
      panel::Glyph glyph = panel::RomGlyph(rom, static_cast<std::uint8_t>(code));
      for (std::uint8_t row : glyph) {
        // Keeps just the bits above the five dots: a full row, 0x1F, gives 0, while 0x20 would
        // fail.
        EXPECT_EQ(row & ~0x1F, 0);
        // These codes take their dots from CGRAM, which a program can rewrite, so the ROM's own
        // rows for them must stay empty.
        if (code < panel::kCgramCodes) {
          EXPECT_EQ(row, 0);
        }
      }
    }
  }
}

// The look-alikes and the dots come from two tables: a code that shows as a space must have
// no dot lit, and every other code (but CGRAM's) some.
TEST(RomGlyphTest, ACodeIsDarkExactlyWhenItsLookAlikeIsASpace) {
  for (Rom rom : {Rom::kA00, Rom::kA02}) {
    // CGRAM's codes are left out because they break the rule: dark in the ROM, yet shown as the
    // placeholder U+2591.
    for (unsigned code = panel::kCgramCodes; code < 256; ++code) {
      auto byte = static_cast<std::uint8_t>(code);
      SCOPED_TRACE(testing::Message() << Name(rom) << " " << Hex(code) << " "
                                      << std::string(panel::RomText(rom, byte)));
      panel::Glyph glyph = panel::RomGlyph(rom, byte);
      // A value-initialized Glyph has every row zero, so equality means that no dot is lit.
      bool dark = glyph == panel::Glyph{};
      // Comparing the two booleans checks both directions: a blank glyph with a visible look-alike
      // fails, and so does a lit glyph listed as a space.
      EXPECT_EQ(dark, panel::RomText(rom, byte) == " ");
    }
  }
}

TEST(RomTextTest, A00CodesShowAsTheRomDrawsThem) {
  struct Case {
    std::uint8_t code;
    std::string utf8;
  };
  // Many cases sit at the edges of ranges, such as 0x0F (CGRAM) beside 0x10 (blank). A look-alike
  // may take two code points: 0xF8 is an x followed by a combining macron.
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
    SCOPED_TRACE(Hex(c.code));
    EXPECT_EQ(std::string(panel::RomText(Rom::kA00, c.code)), c.utf8);
    // A00Glyph is a second way to the same text and must agree with RomText for this ROM.
    EXPECT_EQ(std::string(panel::A00Glyph(c.code)), c.utf8);
  }
}

TEST(RomTextTest, A02CodesShowAsTheRomDrawsThem) {
  struct Case {
    std::uint8_t code;
    std::string utf8;
  };
  // A02 has characters at 0x10, 0x1F and 0x80, where A00 is blank.
  const Case cases[] = {
      {0x00, "\u2591"}, {0x0F, "\u2591"}, {0x10, "\u25BA"}, {0x12, "\u201C"}, {0x16, "\u25CF"},
      {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x1C, "\u2264"}, {0x1F, "\u25BC"}, {0x20, " "},
      {0x5C, "\\"},     {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u0411"}, {0x8F, "\u042D"},
      {0x91, "\u266A"}, {0x93, "\u03C0"}, {0x9A, "\u03A9"}, {0x9C, "\u221E"}, {0xA0, "\u2016"},
      {0xA5, "\u00A5"}, {0xAC, "\u042E"}, {0xB0, "\u00B0"}, {0xB5, "\u00B5"}, {0xC4, "\u00C4"},
      {0xD7, "\u00D7"}, {0xD8, "\u0424"}, {0xDF, "\u00DF"}, {0xF7, "\u00F7"}, {0xFF, "\u00FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.code));
    EXPECT_EQ(std::string(panel::RomText(Rom::kA02, c.code)), c.utf8);
  }
}

TEST(RomTextTest, PrintableAsciiIsItselfButWhereTheRomsDiffer) {
  for (Rom rom : {Rom::kA00, Rom::kA02}) {
    for (unsigned code = 0x20; code <= 0x7E; ++code) {
      // A00 draws a yen sign and an arrow at these two codes; A02 gets no exception and is checked
      // over the whole range.
      if (rom == Rom::kA00 && (code == 0x5C || code == 0x7E)) continue;
      SCOPED_TRACE(testing::Message() << Name(rom) << " " << Hex(code));
      EXPECT_EQ(std::string(panel::RomText(rom, static_cast<std::uint8_t>(code))),
                std::string(1, static_cast<char>(code)));
    }
  }
}

TEST(RomCodeTest, FindsTheCodeThatShowsACharacter) {
  struct Case {
    Rom rom;
    char32_t character;
    std::optional<std::uint8_t> code;
  };
  // RomCode accepts more than the exact text RomText gives. A00's 0xDF shows as U+FF9F but is also
  // found for the degree sign, and the micro sign and Greek mu share one code in each ROM. No code
  // at all is std::nullopt.
  const Case cases[] = {
      {Rom::kA00, U'A', 0x41},
      {Rom::kA02, U'A', 0x41},
      {Rom::kA00, U' ', 0x20},
      {Rom::kA02, U' ', 0x20},
      {Rom::kA00, U'\\', std::nullopt},
      {Rom::kA02, U'\\', 0x5C},
      {Rom::kA00, U'\u00A5', 0x5C},
      {Rom::kA02, U'\u00A5', 0xA5},
      {Rom::kA00, U'\u00B0', 0xDF},
      {Rom::kA02, U'\u00B0', 0xB0},  // degree sign
      {Rom::kA00, U'\u00B5', 0xE4},
      {Rom::kA02, U'\u00B5', 0xB5},  // micro sign
      {Rom::kA00, U'\u03BC', 0xE4},
      {Rom::kA02, U'\u03BC', 0xB5},  // Greek mu
      {Rom::kA00, U'\u2126', 0xF4},
      {Rom::kA02, U'\u2126', 0x9A},  // ohm sign
      {Rom::kA00, U'\u2192', 0x7E},
      {Rom::kA02, U'\u2192', 0x1A},
      {Rom::kA00, U'\u221A', 0xE8},
      {Rom::kA02, U'\u221A', std::nullopt},
      {Rom::kA00, U'\u2588', 0xFF},
      {Rom::kA02, U'\u2588', std::nullopt},
      {Rom::kA00, U'\uFF82', 0xC2},
      {Rom::kA02, U'\u00C4', 0xC4},
      {Rom::kA00, U'\u2591', std::nullopt},  // CGRAM's placeholder shows no fixed glyph
      {Rom::kA00, U'\u207B', std::nullopt},  // half of 0xE9's look-alike
      {Rom::kA00, U'\u00C4', std::nullopt},
      {Rom::kA02, U'\U0001F514', 0x98},
  };
  for (const auto& c : cases) {
    // The cast makes the character print as a number, so 'A' is traced as U+41.
    SCOPED_TRACE(testing::Message()
                 << Name(c.rom) << " U+" << std::hex << static_cast<std::uint32_t>(c.character));
    EXPECT_EQ(panel::RomCode(c.rom, c.character), c.code);
  }
}

// A character several codes look like (A00's descender g beside the ASCII one) leads to the
// lowest of them.
TEST(RomCodeTest, EveryLookAlikeOfOneCharacterLeadsBackToTheFirstCodeShowingIt) {
  for (Rom rom : {Rom::kA00, Rom::kA02}) {
    // Texts already met at lower codes of this ROM; it starts empty for each ROM because the first
    // code showing a character may differ between them.
    std::vector<std::string> seen;
    // The ascending order matters: it makes the first sighting of a text its lowest code in this
    // range.
    for (unsigned code = 0x20; code < 256; ++code) {
      auto byte = static_cast<std::uint8_t>(code);
      std::string text(panel::RomText(rom, byte));
      auto character = OnlyCharacter(text);
      // A look-alike of two code points, such as A00's 0xE9, is no single character to look up.
      // Blank codes other than 0x20 are passed over too.
      if (!character || (*character == U' ' && code != 0x20)) continue;
      SCOPED_TRACE(testing::Message() << Name(rom) << " " << Hex(code) << " " << text);
      auto found = panel::RomCode(rom, *character);
      // An assertion that ends the test here, since the checks below dereference the result.
      ASSERT_TRUE(found.has_value());
      bool first = std::find(seen.begin(), seen.end(), text) == seen.end();
      if (first) {
        // Both sides go through Hex so that a failure prints codes; a bare std::uint8_t would
        // print as a character.
        EXPECT_EQ(Hex(*found), Hex(code));
      } else {
        // A repeat must lead to a lower code with the same text: A00's g at 0xE7 leads back to
        // 0x67.
        EXPECT_LT(*found, byte);
        EXPECT_EQ(std::string(panel::RomText(rom, *found)), text);
      }
      seen.push_back(text);
    }
    // A02 has a look-alike for each of its 0x10-0x1F as well.
    if (rom == Rom::kA02) {
      // The main loop starts at 0x20, so these codes are checked here, each leading back to
      // itself.
      for (unsigned code = 0x10; code < 0x20; ++code) {
        auto character = OnlyCharacter(panel::RomText(rom, static_cast<std::uint8_t>(code)));
        ASSERT_TRUE(character.has_value());
        EXPECT_EQ(panel::RomCode(rom, *character), code) << Hex(code);
      }
    }
  }
}

}  // namespace
