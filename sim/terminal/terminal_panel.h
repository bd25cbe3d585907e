// Draws the 2x20 module in a terminal, in place under the cursor, and brings the drawing up to
// date by rewriting only the cells that changed, so that the panel never flickers. The drawing
// itself, in its text or dots form, is composed by Frame (panel_frame.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "glass.h"
#include "panel_frame.h"

namespace sim {

class TerminalPanel {
 public:
  // The terminal's size: the status line is cut to the width, so that it never wraps.
  // `pinnedTop`, a line of the screen (1 = top): the drawing stays on that line and the ones
  // below it, and the rest of the screen below scrolls on its own (for a feed typed on the
  // same terminal). Without it the drawing floats: it is found by moves relative to the cursor.
  // `dots` asks for the dots form; a terminal too small for it gets the text form, whose
  // bezel then says what the dots need.
  TerminalPanel(bool color, int width = 80, int height = 24,
                std::optional<int> pinnedTop = std::nullopt, bool dots = false)
      : color_(color),
        width_(width),
        height_(height),
        pinnedTop_(pinnedTop),
        dotsWanted_(dots),
        dotsShown_(dots && FitsDots(width, height, pinnedTop.has_value())) {}

  // The bytes that turn what is on the terminal into this picture and status: the whole
  // drawing the first time, afterwards only what differs from the last update. The terminal's
  // cursor is hidden and, between updates, rests on the line below the drawing (and below
  // whatever Below has shown there).
  std::string Update(const panel::Glass& picture, const PanelStatus& status);

  // The bytes that show text another program wrote (an error message) under the drawing, which
  // goes on being updated above it; once it would scroll out of sight, it is drawn anew below.
  std::string Below(std::string_view text);

  // The bytes that bring the drawing to a terminal of a new size: the screen is cleared and
  // the next Update draws the panel anew at its top (terminals differ in what they make of
  // lines that no longer fit, so the old drawing is not looked for), in the dots form if it
  // was asked for and now fits. While the terminal is too small for the drawing, one line
  // says so and Update draws nothing.
  std::string Resize(int width, int height);

  // The bytes that hand the terminal back: attributes reset, cursor shown, below the drawing.
  std::string Restore();

  // Lines the drawing takes, bezel and status line included, and the columns of the bezel;
  // the drawing needs one line more, for the cursor to rest on below it. Pinned, it needs two:
  // a terminal takes a scrolling region of two lines at least, and scrolls the whole screen,
  // drawing and all, for typing on a single line below it.
  static constexpr int kLines = kFrameLines;
  static constexpr int kColumns = kFrameColumns;
  static constexpr int kMinimumHeight = kLines + 1;
  static constexpr int kMinimumPinnedHeight = kLines + 2;
  static bool Fits(int width, int height, bool pinned);
  // The same for the dots form.
  static constexpr int kDotsLines = kDotsFrameLines;
  static constexpr int kDotsColumns = kDotsFrameColumns;
  static bool FitsDots(int width, int height, bool pinned);
  // Lines the drawing takes now, in the form it has.
  int Lines() const { return dotsShown_ ? kDotsLines : kLines; }

 private:
  using Line = FrameLine;

  std::string DotsNeed() const;
  std::string Sgr(CellStyle style) const;
  std::string Redraw(const Line& line, std::size_t from, std::size_t to) const;
  static std::optional<std::pair<std::size_t, std::size_t>> Changed(const Line& before,
                                                                    const Line& now);
  std::string FloatingUpdate(const std::vector<Line>& frame);
  std::string PinnedUpdate(const std::vector<Line>& frame);

  std::string EndTextLine();

  bool color_;
  int width_;
  int height_;
  std::optional<int> pinnedTop_;
  bool dotsWanted_;
  bool dotsShown_;           // asked for, and the terminal has room for it
  std::vector<Line> drawn_;  // empty until the first update
  int linesBelow_ = 0;       // lines of text shown under the drawing
  int textColumn_ = 0;       // where that text stopped on its last line
  bool tooSmall_ = false;    // the terminal has shrunk below the drawing's size
};

}  // namespace sim
