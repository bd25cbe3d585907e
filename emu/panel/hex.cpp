/*
 * Builds the digits from the lowest nibble up, putting each in front.
 */
#include "hex.h"

namespace panel {

std::string Hex(std::uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Runs once even for 0, which then pads to 0x00.
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(text.size()) < digits)
    text.insert(text.begin(), '0');
  return "0x" + text;
}

}  // namespace panel
