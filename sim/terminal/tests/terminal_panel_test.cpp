// The live drawing must reach the same screen by small updates as by drawing afresh, and must
// write only the cells that changed: a drawing that clears and repaints flickers, and one that
// loses track of the cursor leaves the panel torn across the terminal.
#include "terminal_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "braille_dots.h"
#include "dots_text.h"
#include "run_program.h"

namespace {

using panel::CellPosition;
using panel::Glass;
using sim::PanelStatus;
using sim::TerminalPanel;
using testsupport::Visible;

// Just enough of a terminal to show what the drawing's bytes leave on the screen: text that
// wraps at the width, carriage return, line feed, relative cursor moves, erase to end of line;
// attributes ignored. It never scrolls: rows grow downwards.
class Screen {
 public:
  explicit Screen(int width = 1000) : width_(width) {}
  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0, ++i;
      } else if (c == '\n') {
        ++row_, ++i;
      } else {
        // The lead byte gives the length of a UTF-8 character: 'H' is 1 byte, '─' (0xE2 first) is
        // 3. Taken whole, it fills one cell and counts once in printed.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }
  // Drops the spaces at the row's end, so that a row cut by an erase equals one overwritten with
  // blanks. A row never written gives the empty string.
  std::string Line(int row) const {
    std::string text;
    if (row >= 0 && row < static_cast<int>(cells_.size())) {
      for (const auto& cell : cells_[static_cast<std::size_t>(row)])
        text += cell;
    }
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  }
  int Row() const { return row_; }
  int Column() const { return column_; }
  int printed = 0;  // characters written since the last Reset
  bool cursorShown = true;

 private:
  void Put(const std::string& character) {
    // Wrapping waits for the next character: on 40 columns the 40th leaves column_ at 40 on the
    // same row, and the 41st starts a new one. TerminalPanel::Below counts its lines the same way.
    if (column_ >= width_) ++row_, column_ = 0;
    auto row = static_cast<std::size_t>(row_), column = static_cast<std::size_t>(column_++);
    if (cells_.size() <= row) cells_.resize(row + 1);
    auto& line = cells_[row];
    if (line.size() <= column) line.resize(column + 1, " ");
    line[column] = character;
    ++printed;
  }
  std::size_t Escape(const std::string& bytes, std::size_t i) {
    // Starts after ESC and '[': '[' is 0x5B, itself in the range of final bytes, and would end the
    // search at once.
    std::size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
      ++end;
    std::string parameters = bytes.substr(i + 2, end - i - 2);
    // A sequence without a number counts as 1, and one that starts with '?' must not reach stoi,
    // which would throw. Of several numbers stoi takes the first.
    int count = parameters.empty() || parameters[0] == '?' ? 1 : std::stoi(parameters);
    switch (bytes[end]) {
      case 'A':
        row_ -= count;
        break;
      case 'B':
        row_ += count;
        break;
      case 'C':
        column_ += count;
        break;
      case 'K':
        // Erasing may only shorten a row: with the cursor past its end, resize would add empty
        // cells instead.
        if (row_ < static_cast<int>(cells_.size()) &&
            column_ < static_cast<int>(cells_[static_cast<std::size_t>(row_)].size()))
          cells_[static_cast<std::size_t>(row_)].resize(static_cast<std::size_t>(column_));
        break;
      case 'l':
        cursorShown = parameters != "?25" && cursorShown;
        break;
      case 'h':
        cursorShown = parameters == "?25" || cursorShown;
        break;
      case 'm':
        break;
      default:
        // Cursor positioning (H), clearing (J) and scrolling regions (r) land here and fail the
        // test, so a floating drawing's updates can be fed, but not a pinned one's, nor what
        // Resize returns.
        ADD_FAILURE() << "unexpected sequence " << testsupport::Visible(bytes.substr(i));
    }
    return end + 1;
  }
  int width_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int column_ = 0;
};

// The glass lit, showing ASCII text (the same codes in either ROM) and spaces after it.
Glass Showing(const std::string& top, const std::string& bottom) {
  Glass picture;
  picture.displayOn = true;
  for (std::size_t column = 0; column < panel::kVisibleColumns; ++column) {
    picture.codes[0][column] = static_cast<std::uint8_t>(column < top.size() ? top[column] : ' ');
    picture.codes[1][column] =
        static_cast<std::uint8_t>(column < bottom.size() ? bottom[column] : ' ');
  }
  return picture;
}

// The time is drawn as 0.840 s: 840'000 / 1'000'000 gives 0 seconds, 840'000 / 1000 gives 840
// thousandths. The three items take 8, 12 and 22 columns, 42 in all.
const PanelStatus kStatus{840'000, 21, "Write data 0x20 ' '"};

// The reference for the update tests: a new panel has nothing drawn yet, so its first Update
// writes every line.
Screen DrawnAfresh(const Glass& picture, const PanelStatus& status, bool color = true) {
  Screen screen;
  TerminalPanel panel(color);
  screen.Feed(panel.Update(picture, status));
  return screen;
}

TEST(TerminalPanel, DrawsTheTwoRowsInABezelWithTheStatusBelow) {
  Screen screen = DrawnAfresh(Showing("Hello from lcdtext", "2x20 HD44780 panel"), kStatus);
  EXPECT_EQ(screen.Line(0), "┌──────────────────────┐");
  EXPECT_EQ(screen.Line(1), "│ Hello from lcdtext   │");
  EXPECT_EQ(screen.Line(2), "│ 2x20 HD44780 panel   │");
  EXPECT_EQ(screen.Line(3), "└──────────────────────┘");
  EXPECT_EQ(screen.Line(4), " 0.840 s   21 cycles   Write data 0x20 ' '");
  EXPECT_EQ(screen.Row(), TerminalPanel::kLines) << "the cursor rests below the drawing";
  EXPECT_EQ(screen.Column(), 0);
  EXPECT_FALSE(screen.cursorShown);
}

TEST(TerminalPanel, GivesEveryCellOneColumnWhateverTheGlyph) {
  Glass picture = Showing("", "");
  // A00's ¥, ｱ, x̄, ⁻¹, 円 and →, then a '|'.
  const std::vector<std::uint8_t> codes = {0x5C, 0xB1, 0xF8, 0xE9, 0xFC, 0x7E, 0x7C};
  for (std::size_t i = 0; i < codes.size(); ++i)
    picture.codes[0][i] = codes[i];
  Screen screen = DrawnAfresh(picture, kStatus);
  // '⁻¹' is reduced to its first character and the two-column kanji to '?', so the seven codes
  // fill seven cells and the right edge stays in line.
  EXPECT_EQ(screen.Line(1), "│ ¥ｱx̄⁻?→|              │") << "the wide kanji shows as '?'";
}

TEST(TerminalPanel, UpdatesReachTheSameScreenAsAFreshDrawingWritingOnlyWhatChanged) {
  struct Step {
    const char* what;
    Glass picture;
    PanelStatus status;
    int mostPrinted;  // characters the update may write
  };
  // The cursor stands on the blank cell after "Hello", so its step changes only that cell's style;
  // the blink step then puts a full block there.
  Glass cursorOn = Showing("Hello", "");
  cursorOn.cursor = CellPosition{0, 5};
  Glass blinkLit = cursorOn;
  blinkLit.blink = CellPosition{0, 5};
  blinkLit.blinkPhaseLit = true;
  Glass off = Showing("Hello", "");
  off.displayOn = false;
  PanelStatus later{1'000'000, 22, "Clear display"};
  // Each update starts from the step before it, so the order sets the limits. Display off restyles
  // two glass rows of 22 cells, margins included, and writes the 13 characters of " display off ";
  // display on writes as many back. The shorter status differs from column 1 on: 35 characters are
  // written and the 6 left over erased. From "World" to "Wired" the span runs from 'i' to 'e' and
  // takes the unchanged 'r' with it, 3 in all.
  const std::vector<Step> steps = {
      {"the same again", Showing("Hell", ""), kStatus, 0},
      {"one character more", Showing("Hello", ""), kStatus, 1},
      {"the cursor appears", cursorOn, kStatus, 1},
      {"the blinking cell lights", blinkLit, kStatus, 1},
      {"the display goes off", off, kStatus, 2 * 22 + 13},
      {"and on again", Showing("Hello", "World"), kStatus, 2 * 22 + 13},
      {"a shorter status", Showing("Hello", "World"), later, 40},
      {"the bottom row changes", Showing("Hello", "Wired"), later, 3},
  };
  TerminalPanel panel(true);
  Screen screen;
  screen.Feed(panel.Update(Showing("Hell", ""), kStatus));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    screen.printed = 0;
    std::string update = panel.Update(step.picture, step.status);
    screen.Feed(update);
    Screen fresh = DrawnAfresh(step.picture, step.status);
    for (int line = 0; line < TerminalPanel::kLines; ++line)
      EXPECT_EQ(screen.Line(line), fresh.Line(line)) << "line " << line;
    EXPECT_LE(screen.printed, step.mostPrinted) << testsupport::Visible(update);
    EXPECT_EQ(update.find("\x1b[2J"), std::string::npos) << "never clears the screen";
    // The next update moves relative to the cursor, so each one has to leave it at the start of
    // the line below the drawing.
    EXPECT_EQ(screen.Row(), TerminalPanel::kLines);
    EXPECT_EQ(screen.Column(), 0);
  }
}

TEST(TerminalPanel, ShowsTheBlinkingCellLitAndTheDisplayOffLabelled) {
  Glass blinkLit = Showing("Hello", "");
  blinkLit.blink = CellPosition{0, 1};
  blinkLit.blinkPhaseLit = true;
  EXPECT_EQ(DrawnAfresh(blinkLit, kStatus).Line(1), "│ H█llo                │");
  Glass off = Showing("Hello", "World");
  off.displayOn = false;
  Screen screen = DrawnAfresh(off, kStatus, false);
  EXPECT_EQ(screen.Line(0), "┌─ display off ────────┐");
  EXPECT_EQ(screen.Line(1), "│                      │");
  EXPECT_EQ(screen.Line(2), "│                      │");
}

TEST(TerminalPanel, DrawsEachCellsDotsInBrailleInTheDotsForm) {
  Glass picture = Showing("H", "");
  // One byte a dot row, the leftmost dot in bit 4: 0x11 is "#...#" and 0x1F is "#####".
  picture.dots[0][0] = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
  picture.dots[1][19] = {0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01};
  picture.cursor = CellPosition{1, 2};
  Screen screen;
  TerminalPanel panel(true, 80, 24, std::nullopt, true);
  screen.Feed(panel.Update(picture, kStatus));
  EXPECT_EQ(panel.Lines(), TerminalPanel::kDotsLines);
  std::string bezel;
  // Three braille characters for each of the 20 cells and a blank column at either side: 3 * 20 +
  // 2 = 62.
  for (int i = 0; i < 62; ++i)
    bezel += "─";
  EXPECT_EQ(screen.Line(0), "┌" + bezel + "┐");
  EXPECT_EQ(screen.Line(3), "│" + std::string(62, ' ') + "│") << "the glass between the rows";
  EXPECT_EQ(screen.Line(6).rfind("└", 0), 0u);
  EXPECT_EQ(screen.Line(7), " 0.840 s   21 cycles   Write data 0x20 ' '");
  EXPECT_EQ(screen.Row(), TerminalPanel::kDotsLines) << "the cursor rests below the drawing";
  std::vector<std::string> glass;
  for (int line = 1; line <= 5; ++line)
    glass.push_back(screen.Line(line));
  std::vector<std::string> dots = testsupport::DotsFromBraille(glass);
  EXPECT_EQ(dots, testsupport::Lines(sim::DotsText(picture)));
  // Eight dot rows, the gap and eight more. ASSERT leaves the test on a wrong size, before
  // dots[16] is read.
  ASSERT_EQ(dots.size(), 17u);
  EXPECT_EQ(dots[3].substr(0, 11), "##### .....") << "the H's bar";
  // Cells start 6 columns apart, 5 dots and a gap, so the third begins at 12. Row 16 is the bottom
  // cells' eighth: 8 + 1 + 7.
  EXPECT_EQ(dots[16].substr(6 * 2, 5), "#####") << "the cursor, under the third cell";
  EXPECT_EQ(dots[16].substr(6 * 19, 5), "....#") << "the g's descender";
}

TEST(TerminalPanel, DotsUpdatesRewriteOnlyTheBrailleOfTheCellsThatChanged) {
  Glass before = Showing("Hi", "");
  before.dots[0][0] = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
  Glass more = before;
  more.dots[0][5] = {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00};  // dots in both halves
  Glass cursor = more;
  cursor.cursor = CellPosition{1, 7};  // the 8th dot row: the lower half only
  TerminalPanel panel(true, 80, 24, std::nullopt, true);
  Screen screen;
  screen.Feed(panel.Update(before, kStatus));
  struct Step {
    const char* what;
    Glass picture;
    int mostPrinted;
  };
  // Half a cell is three braille characters: new dots in both halves allow 6, the cursor's row, in
  // the lower half alone, 3.
  for (const Step& step : {Step{"the same again", before, 0}, Step{"a character more", more, 6},
                           Step{"the cursor appears", cursor, 3}}) {
    SCOPED_TRACE(step.what);
    screen.printed = 0;
    screen.Feed(panel.Update(step.picture, kStatus));
    Screen fresh;
    TerminalPanel afresh(true, 80, 24, std::nullopt, true);
    fresh.Feed(afresh.Update(step.picture, kStatus));
    for (int line = 0; line < TerminalPanel::kDotsLines; ++line)
      EXPECT_EQ(screen.Line(line), fresh.Line(line)) << "line " << line;
    EXPECT_LE(screen.printed, step.mostPrinted);
    EXPECT_EQ(screen.Row(), TerminalPanel::kDotsLines);
  }
}

// Dots asked for on a terminal too small for them (64x9): the text form, whose bezel says what
// the dots need; a change of size brings them back, or takes them away again.
TEST(TerminalPanel, FallsBackToTheTextFormWithAWordWhereTheDotsDoNotFit) {
  struct Size {
    int width, height;
    bool dots;
  };
  TerminalPanel panel(true, 63, 24, std::nullopt, true);
  // The sizes lie on either side of the limit: 63 columns is one too few, 64x9 fits exactly (8
  // lines and one for the cursor), 80x8 is one line short. At 40x12 the text form still fits.
  for (Size size : {Size{63, 24, false}, Size{64, 9, true}, Size{80, 8, false}, Size{40, 12, false},
                    Size{100, 30, true}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Screen screen(size.width);
    // The bytes are dropped, since Screen does not know the sequences that clear it: the new
    // Screen stands for the cleared one. Resize also forgets the old drawing, so Update draws in
    // full.
    panel.Resize(size.width, size.height);
    screen.Feed(panel.Update(Showing("Hello", "World"), kStatus));
    if (size.dots) {
      EXPECT_EQ(panel.Lines(), TerminalPanel::kDotsLines);
      EXPECT_EQ(screen.Line(1).find("Hello"), std::string::npos) << screen.Line(1);
      EXPECT_EQ(screen.Line(6).find("dots"), std::string::npos) << screen.Line(6);
    } else {
      EXPECT_EQ(panel.Lines(), TerminalPanel::kLines);
      EXPECT_EQ(screen.Line(1), "│ Hello                │");
      EXPECT_EQ(screen.Line(2), "│ World                │");
      EXPECT_EQ(screen.Line(3), "└─ dots need 64x9 ─────┘");
    }
  }
  Screen screen;
  TerminalPanel textAsked(true, 63, 24);
  screen.Feed(textAsked.Update(Showing("Hello", ""), kStatus));
  EXPECT_EQ(screen.Line(3), "└──────────────────────┘") << "no word when dots were not asked for";
}

TEST(TerminalPanel, WithoutColourWritesNoColourButStillUnderlinesTheCursor) {
  Glass picture = Showing("Hello", "");
  picture.cursor = CellPosition{0, 2};
  TerminalPanel panel(false);
  std::string drawing = panel.Update(picture, kStatus);
  // The fragments catch colour codes wherever they stand in a sequence. "[4" and ";4" also begin
  // an underline, so these two pass when 'm' follows at once, as in "0;4m"; ";48" fails.
  for (const char* colour : {"38;", "48;", "[3", "[4", ";3", ";4"}) {
    std::string sequence = colour;
    bool underline = sequence == "[4" || sequence == ";4";
    for (std::size_t at = drawing.find(sequence); at != std::string::npos;
         at = drawing.find(sequence, at + 1)) {
      bool isUnderline = underline && drawing[at + 2] == 'm';
      EXPECT_TRUE(isUnderline) << testsupport::Visible(drawing.substr(at - 2, 12));
    }
  }
  EXPECT_NE(drawing.find("\x1b[0;4ml"), std::string::npos) << testsupport::Visible(drawing);
}

TEST(TerminalPanel, RestoreShowsTheCursorAndResetsTheAttributes) {
  Screen screen;
  TerminalPanel panel(true);
  screen.Feed(panel.Update(Showing("x", ""), kStatus));
  // No text was left open below, so Restore adds no line feed and the cursor stays where the
  // update left it.
  std::string restore = panel.Restore();
  screen.Feed(restore);
  EXPECT_TRUE(screen.cursorShown);
  EXPECT_NE(restore.find("\x1b[0m"), std::string::npos) << Visible(restore);
  EXPECT_EQ(screen.Row(), TerminalPanel::kLines);
}

// Another program's messages go under the drawing, and the drawing still updates in its place
// above them; a message without its line feed yet does not have the next update written into it.
TEST(TerminalPanel, ShowsOtherOutputBelowAndKeepsUpdatingAbove) {
  // Screen and panel need the same width, because the panel counts wrapped lines to find its
  // drawing again. The second message, 53 characters, takes rows 6 and 7, so the open one is on
  // row 8. The update closes that line first and moves up from row 9.
  Screen screen(40);
  TerminalPanel panel(true, 40);
  screen.Feed(panel.Update(Showing("Hello", ""), kStatus));
  screen.Feed(panel.Below("ioperm: Operation not permitted\n"));
  screen.Feed(panel.Below("a line longer than the forty columns of this terminal\n"));
  screen.Feed(panel.Below("no line feed yet"));
  screen.Feed(panel.Update(Showing("Hello", "World"), kStatus));
  EXPECT_EQ(screen.Line(1), "│ Hello                │");
  EXPECT_EQ(screen.Line(2), "│ World                │");
  EXPECT_EQ(screen.Line(5), "ioperm: Operation not permitted");
  EXPECT_EQ(screen.Line(8), "no line feed yet");
  std::string restore = panel.Restore();
  screen.Feed(restore);
  EXPECT_EQ(screen.Row(), 9) << "below everything: " << Visible(restore);
  EXPECT_EQ(screen.Column(), 0);
}

TEST(TerminalPanel, DrawsAnewBelowWhenOtherOutputWouldPushTheDrawingOutOfSight) {
  Screen screen;
  // On 8 lines, the drawing's 5 and the text's 3 reach the height, so the next Update gives the
  // first drawing up and starts anew at row 8. Screen does not scroll: rows 0 to 4 keep the old
  // one.
  TerminalPanel panel(true, 80, 8);
  screen.Feed(panel.Update(Showing("Hello", ""), kStatus));
  screen.Feed(panel.Below("one\ntwo\nthree\n"));
  screen.Feed(panel.Update(Showing("Hello", "World"), kStatus));
  EXPECT_EQ(screen.Line(7), "three");
  EXPECT_EQ(screen.Line(9), "│ Hello                │");
  EXPECT_EQ(screen.Line(10), "│ World                │");
  EXPECT_EQ(screen.Row(), 8 + TerminalPanel::kLines);
}

}  // namespace

// The status line is cut to the width where an item ends (a field, or a part of the
// instruction's words after ": " or ", "): "blink off" is never shown as "blink".
TEST(TerminalPanel, CutsTheStatusLineWhereAnItemEnds) {
  struct Case {
    int width;
    std::string instruction;
    std::string status;
  };
  const std::string kDisplay = "Display on, cursor off, blink off";
  // The status may take one column less than the width. With the display instruction its items end
  // at 8, 20, 34, 46 and 56 columns: width 56 leaves 55, too few for " blink off", and width 36
  // leaves 35, enough for "Display on,". "Write data 0x20 ' '" has no break inside and would end
  // at 42, so at width 24 all of it goes.
  const std::vector<Case> cases = {
      {80, kDisplay, " 0.840 s   21 cycles   Display on, cursor off, blink off"},
      {56, kDisplay, " 0.840 s   21 cycles   Display on, cursor off,"},
      {50, kDisplay, " 0.840 s   21 cycles   Display on, cursor off,"},
      {36, kDisplay, " 0.840 s   21 cycles   Display on,"},
      {30, kDisplay, " 0.840 s   21 cycles"},
      {24, "Write data 0x20 ' '", " 0.840 s   21 cycles"},
      {45, "Write data 0xB1 '\uFF71'", " 0.840 s   21 cycles   Write data 0xB1 '\uFF71'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns: " + c.instruction);
    Screen screen(c.width);
    TerminalPanel panel(true, c.width);
    screen.Feed(panel.Update(Showing("x", ""), PanelStatus{840'000, 21, c.instruction}));
    EXPECT_EQ(screen.Line(4), c.status);
    EXPECT_EQ(screen.Line(5), "") << "the status line never wraps";
  }
}

// A change of size clears the screen and draws the panel anew from its top; below the
// drawing's size, one line says so, and Update draws nothing until there is room again.
TEST(TerminalPanel, DrawsAnewForANewSizeAndSaysWhenTheTerminalIsTooSmall) {
  TerminalPanel panel(true, 80, 24);
  panel.Update(Showing("Hello", ""), kStatus);
  std::string shrunk = panel.Resize(20, 10);
  EXPECT_NE(shrunk.find("\x1b[H\x1b[J"), std::string::npos) << Visible(shrunk);
  // The message may take 19 columns, one less than the width: "Terminal too small" is 18, and "
  // for" would make it 22.
  EXPECT_NE(shrunk.find("Terminal too small\r\n"), std::string::npos) << Visible(shrunk);
  EXPECT_EQ(panel.Update(Showing("Hello", "World"), kStatus), "");
  std::string grown = panel.Resize(40, 12);
  EXPECT_EQ(grown.find("Terminal"), std::string::npos) << Visible(grown);
  Screen screen(40);
  // Resize emptied the record of the drawing, so this Update writes every line, as a blank screen
  // needs.
  screen.Feed(panel.Update(Showing("Hello", "World"), kStatus));
  EXPECT_EQ(screen.Line(0), "┌──────────────────────┐");
  EXPECT_EQ(screen.Line(2), "│ World                │");
  EXPECT_EQ(screen.Row(), TerminalPanel::kLines);
}
