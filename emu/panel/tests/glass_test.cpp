// The picture every drawing of the panel starts from, taken from the controller after real
// port writes. A wrong window onto display RAM puts the cursor in the wrong cell, or shows it
// where the display shift has moved its address out of sight.
#include "panel_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"

namespace {

using sim::CellPosition;
using sim::PanelPicture;

constexpr std::uint16_t kData = 0x378;
constexpr std::uint16_t kControl = 0x37A;

// Drives the bench as a driver would: the byte on the data lines, then a pulse on E with RS as
// asked; control bits 0 and 1 are inverted at the connector, bit 2 is not.
class Panel {
 public:
  Panel() : bench_(0xC0) { bench_.Ioperm(0, kData, 3, true, true); }
  void Instruction(std::uint8_t byte) { Cycle(byte, 0xC7); }
  void Data(const std::string& text) {
    for (char c : text)
      Cycle(static_cast<std::uint8_t>(c), 0xC6);
  }
  PanelPicture Picture(panel::Micros at) const {
    return sim::PictureOf(bench_.controller(), panel::Rom::kA00, at);
  }
  std::string Row(int row) const {
    std::string text;
    PanelPicture picture = Picture(now_);
    for (const std::string& glyph : picture.glyphs[static_cast<std::size_t>(row)])
      text += glyph;
    return text;
  }
  panel::Micros now() const { return now_; }

 private:
  void Cycle(std::uint8_t byte, std::uint8_t raise) {
    bench_.Out(now_, kData, byte);
    bench_.Out(now_, kControl, raise);
    now_ += 2000;  // longer than the slowest instruction
    bench_.Out(now_, kControl, static_cast<std::uint8_t>(raise & ~0x04));
    now_ += 2000;
  }
  panel::Bench bench_;
  panel::Micros now_ = panel::Controller::kResetTime;  // the panel takes nothing before
};

TEST(PanelPicture, PowersOnDark) {
  Panel panel;
  PanelPicture picture = panel.Picture(0);
  EXPECT_FALSE(picture.displayOn);
  EXPECT_EQ(panel.Row(0), std::string(20, ' '));
  EXPECT_FALSE(picture.cursor.has_value());
}

TEST(PanelPicture, PutsCursorAndBlinkWhereTheAddressCounterIsVisible) {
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
  Panel panel;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (std::uint8_t instruction : step.instructions)
      panel.Instruction(instruction);
    panel.Data(step.data);
    PanelPicture picture = panel.Picture(panel.now());
    EXPECT_EQ(picture.cursor, step.cursor);
    EXPECT_EQ(picture.blink, step.blink);
  }
}

TEST(PanelPicture, ShowsTheWindowMovedByTheDisplayShiftInTheA00Mapping) {
  Panel panel;
  panel.Instruction(0x38);
  panel.Instruction(0x0C);
  panel.Data("\\~0123456789abcdefghXY");  // 22 characters: two run past the window
  EXPECT_EQ(panel.Row(0), "¥→0123456789abcdefgh");
  panel.Instruction(0x18);  // display shift left
  panel.Instruction(0x18);
  EXPECT_EQ(panel.Row(0), "0123456789abcdefghXY");
  panel.Instruction(0x08);
  EXPECT_EQ(panel.Row(0), std::string(20, ' ')) << "display off";
}

TEST(PanelPicture, BlinksInPhasesOfAboutFourTenthsOfASecond) {
  Panel panel;
  struct Case {
    panel::Micros at;
    bool lit;
  };
  for (const Case& c : {Case{0, true}, Case{400'000, true}, Case{420'000, false},
                        Case{800'000, false}, Case{830'000, true}}) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(panel.Picture(c.at).blinkPhaseLit, c.lit);
  }
}

}  // namespace
