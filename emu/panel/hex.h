// Text for event messages, without printf: the model builds its own.
#pragma once

#include <cstdint>
#include <string>

namespace panel {

// "0xHH", or "0xHHH" and wider for values above 0xFF: upper-case, at least `digits` digits.
std::string Hex(std::uint32_t value, int digits = 2);

}  // namespace panel
