// Which part of a feed line lcdtext keeps: a text line "S:R:text" for screen 1 to 9 and row 1
// or 2 stores what follows its second colon; a command line, a line with fewer than two colons
// and one for another screen or row put nothing of their text on the panel as text.
#pragma once

#include <optional>
#include <string_view>

namespace panelemu {

// The text that lcdtext stores from `line`, one read of its fgets (a line longer than its buffer
// comes in parts, each taken as a line of its own), without its line feed; nothing when the
// line stores no text.
std::optional<std::string_view> StoredRowText(std::string_view line);

}  // namespace panelemu
