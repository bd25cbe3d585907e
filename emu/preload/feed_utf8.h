// What the panel makes of a feed line written in UTF-8. The panel takes bytes: a character
// that UTF-8 writes as two to four bytes shows as that many characters of the ROM, and the
// character itself, where the ROM has it at all, needs the ROM's own code.
#pragma once

#include <cstddef>
#include <string_view>

#include "char_rom.h"

namespace panelemu {

// The message for feed line `number` (counted from 1), as one line without its line feed in
// `out` (cut to `size`, always ended by a zero byte): each of the line's UTF-8 characters,
// what the panel shows for its bytes and the code that shows it in `rom`, if there is one.
// False when the line holds none.
bool DescribeUtf8Line(std::string_view line, unsigned long number, panel::Rom rom, char* out,
                      std::size_t size);

}  // namespace panelemu
