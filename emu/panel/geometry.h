// The 2x20 module's window onto display RAM, the same for every view: which DDRAM address
// each visible cell shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace panel {

inline constexpr int kVisibleRows = 2;
inline constexpr int kVisibleColumns = 20;
inline constexpr std::array<std::uint8_t, kVisibleRows> kRowStart = {0x00, 0x40};
inline constexpr int kTwoLineLength = 40;  // each line of 0x00-0x27 and 0x40-0x67
inline constexpr int kOneLineLength = 80;  // 0x00-0x4F

// displayShift counts places moved to the left (a shift right is -1). In one-line mode the
// module shows its first row only. N is the function set's line-count flag.
constexpr std::optional<std::uint8_t> VisibleAddress(int row, int column, int displayShift,
                                                     bool N) {
  int length = N ? kTwoLineLength : kOneLineLength;
  if (!N && row != 0) return std::nullopt;
  int offset = ((displayShift + column) % length + length) % length;
  return static_cast<std::uint8_t>(kRowStart[static_cast<std::size_t>(row)] + offset);
}

}  // namespace panel
