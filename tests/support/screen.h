// The panel's two rows as lcdtext-sim --screen prints them, written and read back.
#pragma once

#include <string>

namespace testsupport {

// The two lines --screen prints for rows of plain ASCII, each padded with spaces to 20.
std::string Screen(const std::string& top, const std::string& bottom);

// An output of --screen split into what came before and the two screen lines at its end.
struct ScreenOutput {
  std::string before;
  std::string screen;
};
ScreenOutput SplitScreen(const std::string& out);

}  // namespace testsupport
