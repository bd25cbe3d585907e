/*
 * Writes digits into a caller's buffer, which Hex wraps in a string of the returned length.
 */
#include "hex.h"

namespace panel {

std::size_t WriteHex(char* out, std::uint64_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  constexpr int kMostDigits = static_cast<int>(kHexSize) - 2;
  int count = 1;
  // The bound comes first, since shifting 64 bits by 64 is undefined; 0x1A3 stops at 3.
  while (count < kMostDigits && (value >> (4 * count)) != 0)
    ++count;
  if (digits > kMostDigits) digits = kMostDigits;
  // Pads with leading zeros: 5 becomes 0x05.
  if (count < digits) count = digits;
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < count; ++i)
    out[2 + i] = kDigits[(value >> (4 * (count - 1 - i))) & 0xF];
  return static_cast<std::size_t>(2 + count);
}

std::string Hex(std::uint64_t value, int digits) {
  char text[kHexSize];
  return std::string(text, WriteHex(text, value, digits));
}

}  // namespace panel
