// The panel's two rows as lcdtext-sim --screen prints them, written and read back.
#pragma once

#include <string>

namespace testsupport {

// The two lines --screen prints for these rows, each padded with spaces to the panel's 20
// cells: a character a cell, as --screen shows each cell (in UTF-8, its look-alike).
std::string Screen(const std::string& top, const std::string& bottom);

// An output of --screen split into what came before and the two screen lines at its end.
struct ScreenOutput {
  std::string before;
  std::string screen;
};
ScreenOutput SplitScreen(const std::string& out);

}  // namespace testsupport
