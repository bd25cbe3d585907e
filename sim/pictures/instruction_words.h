// The byte the panel latched last, said in words for the live view's status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// An instruction (rs false) in the controller's own terms, e.g. "Set DDRAM address 0x40";
// a data byte (rs true) with the glyph it shows, e.g. "Write data 0x48 'H'".
std::string InstructionInWords(bool rs, std::uint8_t byte, std::string_view glyph);

}  // namespace sim
