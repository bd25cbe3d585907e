// Display RAM as the controller lays it out, and the 2x20 module's window onto it, the same
// for the controller and every view: which DDRAM address each visible cell shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace panel {

// DDRAM's 80 bytes are one line of 80 addresses in one-line mode (0x00-0x4F), and two lines of
// 40 in two-line mode (0x00-0x27 and 0x40-0x67).
inline constexpr int kDdramSize = 80;
inline constexpr int kOneLineLength = kDdramSize;
inline constexpr int kTwoLineLength = kDdramSize / 2;

inline constexpr int kVisibleRows = 2;
inline constexpr int kVisibleColumns = 20;
inline constexpr std::array<std::uint8_t, kVisibleRows> kRowStart = {0x00, 0x40};

// The last address of each line in two-line mode, and of the one line in one-line mode.
inline constexpr std::array<std::uint8_t, kVisibleRows> kRowEnd = {
    kRowStart[0] + kTwoLineLength - 1, kRowStart[1] + kTwoLineLength - 1};
inline constexpr std::uint8_t kOneLineEnd = kRowStart[0] + kOneLineLength - 1;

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
