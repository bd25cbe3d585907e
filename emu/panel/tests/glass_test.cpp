// What the glass shows, taken from the controller after real port writes, and the dots it
// lights in a cell. A wrong window onto display RAM puts the cursor in the wrong cell, or shows
// it where the display shift has moved its address out of sight; a cursor drawn over the glyph
// instead of with it hides a descender; a blinking cell drawn in the wrong phase shows another
// panel than the controller's.
#include "glass.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "panel_fixture.h"

namespace {

using panel::CellPosition;
using panel::Glass;
using panel::Glyph;

constexpr Glyph kG = {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01};  // a descender on row 8
constexpr Glyph kDark = {};
constexpr Glyph kLit = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};

class GlassTest : public paneltest::PanelTest {
 protected:
  Glass GlassAt(panel::Micros at, panel::Rom rom = panel::Rom::kA00) const {
    return panel::GlassAt(lcd(), rom, at);
  }
  // A row of the glass now, as its codes' look-alikes in the glass's ROM; a dark cell blank.
  std::string Row(int row) const {
    Glass glass = GlassAt(t_);
    std::string text;
    for (const auto& code : glass.codes[static_cast<std::size_t>(row)])
      text += code ? panel::RomText(glass.rom, *code) : " ";
    return text;
  }
};

TEST_F(GlassTest, PowersOnDark) {
  Glass glass = GlassAt(0);
  EXPECT_FALSE(glass.displayOn);
  EXPECT_EQ(Row(0), std::string(20, ' '));
  EXPECT_FALSE(glass.cursor.has_value());
}

TEST_F(GlassTest, PutsCursorAndBlinkWhereTheAddressCounterIsVisible) {
  struct Step {
    const char* what;
    std::vector<std::uint8_t> instructions;
    std::string data;
    std::optional<CellPosition> cursor;
    std::optional<CellPosition> blink;
  };
  const std::vector<Step> steps = {
      {"two lines, display, cursor and blink on",
       {0x38, 0x0F},
       "",
       CellPosition{0, 0},
       CellPosition{0, 0}},
      {"after two characters", {}, "AB", CellPosition{0, 2}, CellPosition{0, 2}},
      {"blink off", {0x0E}, "", CellPosition{0, 2}, std::nullopt},
      {"second row", {0xC0 | 0x13}, "", CellPosition{1, 19}, std::nullopt},
      {"the display shifted right moves it out of sight", {0x1C}, "", std::nullopt, std::nullopt},
      {"and back", {0x18}, "", CellPosition{1, 19}, std::nullopt},
      {"cursor off, blink on", {0x0D}, "", std::nullopt, CellPosition{1, 19}},
      {"CGRAM addressed", {0x40}, "", std::nullopt, std::nullopt},
      {"display off hides both", {0x80, 0x08}, "", std::nullopt, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (std::uint8_t instruction : step.instructions)
      Instruction(instruction);
    Text(step.data);
    Glass glass = GlassAt(t_);
    EXPECT_EQ(glass.cursor, step.cursor);
    EXPECT_EQ(glass.blink, step.blink);
  }
}

TEST_F(GlassTest, ShowsTheWindowMovedByTheDisplayShiftInTheA00Mapping) {
  Instruction(0x38);
  Instruction(0x0C);
  Text("\\~0123456789abcdefghXY");  // 22 characters: two run past the window
  EXPECT_EQ(Row(0), "¥→0123456789abcdefgh");
  Instruction(0x18);  // display shift left
  Instruction(0x18);
  EXPECT_EQ(Row(0), "0123456789abcdefghXY");
  Instruction(0x08);
  EXPECT_EQ(Row(0), std::string(20, ' ')) << "display off";
}

// The codes are the controller's; the dots are the chosen ROM's, and a dark row has none.
TEST_F(GlassTest, DrawsTheCellsWithTheChosenRomAndLeavesTheSecondRowDarkInOneLineMode) {
  Instruction(0x30);  // one line, 8-bit
  Instruction(0x0C);
  Text("\\g");
  for (panel::Rom rom : {panel::Rom::kA00, panel::Rom::kA02}) {
    SCOPED_TRACE(panel::RomName(rom));
    Glass glass = GlassAt(t_, rom);
    EXPECT_EQ(glass.rom, rom);
    EXPECT_EQ(glass.codes[0][0], 0x5C);
    EXPECT_EQ(glass.dots[0][0], panel::RomGlyph(rom, 0x5C));
    EXPECT_EQ(glass.dots[0][1], panel::RomGlyph(rom, 'g'));
    for (std::size_t column = 0; column < panel::kVisibleColumns; ++column) {
      EXPECT_FALSE(glass.codes[1][column].has_value()) << column;
      EXPECT_EQ(glass.dots[1][column], kDark) << column;
    }
  }
  EXPECT_NE(panel::RomGlyph(panel::Rom::kA00, 0x5C), panel::RomGlyph(panel::Rom::kA02, 0x5C))
      << "the yen sign and the backslash";
}

TEST_F(GlassTest, BlinksInPhasesOfAboutFourTenthsOfASecond) {
  struct Case {
    panel::Micros at;
    bool lit;
  };
  for (const Case& c : {Case{0, true}, Case{400'000, true}, Case{420'000, false},
                        Case{800'000, false}, Case{830'000, true}}) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(GlassAt(c.at).blinkPhaseLit, c.lit);
  }
}

TEST(LitDots, AreTheGlyphsWithTheCursorRowAndTheBlinkingCellAtThePicturesMoment) {
  struct Case {
    const char* what;
    bool displayOn;
    std::optional<CellPosition> cursor;
    std::optional<CellPosition> blink;
    bool blinkPhaseLit;
    Glyph expected;  // of the cell at row 2, column 5, which shows the g
  };
  constexpr CellPosition kHere{1, 4};
  constexpr CellPosition kElsewhere{0, 4};
  Glyph gWithCursor = kG;
  gWithCursor[7] = 0x1F;
  const std::vector<Case> cases = {
      {"the glyph alone", true, {}, {}, true, kG},
      {"the cursor under it, with its descender", true, kHere, {}, false, gWithCursor},
      {"the cursor in another cell", true, kElsewhere, {}, true, kG},
      {"blinking, in the lit phase", true, {}, kHere, true, kLit},
      {"blinking, in the dark phase", true, {}, kHere, false, kG},
      {"cursor and blink, lit phase", true, kHere, kHere, true, kLit},
      {"cursor and blink, dark phase", true, kHere, kHere, false, gWithCursor},
      {"the display off", false, kHere, kHere, true, kDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Glass glass;
    glass.displayOn = c.displayOn;
    glass.dots[1][4] = kG;
    glass.cursor = c.cursor;
    glass.blink = c.blink;
    glass.blinkPhaseLit = c.blinkPhaseLit;
    EXPECT_EQ(panel::LitDots(glass, kHere), c.expected);
  }
}

}  // namespace
