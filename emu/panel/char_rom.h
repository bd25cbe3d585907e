// The A00 character ROM (the common Japanese standard ROM), as UTF-8 text.
#pragma once

#include <cstdint>
#include <string_view>

namespace panel {

// What the panel shows for a character code. CGRAM characters (0x00-0x0F) have no fixed
// glyph and show as a light shade.
std::string_view A00Glyph(std::uint8_t code);

}  // namespace panel
