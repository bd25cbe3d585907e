// Which part of a feed line lcdtext keeps: a text line "S:R:text" for screen 1 to 9 and row 1
// or 2 stores what follows its second colon; a command line, a line with fewer than two colons
// and one for another screen or row put nothing of their text on the panel as text.
// tests/feed_line_test.cpp holds this reading against lcdtext's own, line by line.
#pragma once

#include <optional>
#include <string_view>

namespace panelemu {

// Where lcdtext stores a line's text, and the text.
struct StoredRow {
  int screen = 0;         // 1 to 9
  int row = 0;            // 1 or 2
  std::string_view text;  // without its line feed
};

// What lcdtext stores from `line`, one read of its fgets (a line longer than its buffer comes
// in parts, each taken as a line of its own); nothing when the line stores no text.
std::optional<StoredRow> StoredRowOf(std::string_view line);

}  // namespace panelemu
