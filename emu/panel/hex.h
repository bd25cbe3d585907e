// Numbers in hexadecimal, as every message and view of the emulator writes them, without
// printf: the model builds its own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace panel {

// The most that WriteHex writes: "0x" and 16 digits.
inline constexpr std::size_t kHexSize = 2 + 16;

// "0xHH", or "0xHHH" and wider for values above 0xFF: upper-case, at least `digits` digits
// (at most 16).
std::string Hex(std::uint64_t value, int digits = 2);

// The same text at `out`, which has room for kHexSize bytes, with no zero byte after it; the
// bytes written. It calls nothing and allocates nothing, so a signal handler may use it.
std::size_t WriteHex(char* out, std::uint64_t value, int digits = 2);

}  // namespace panel
