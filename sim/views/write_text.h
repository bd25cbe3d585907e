// A view writes to a std::streambuf and needs nothing of where its bytes go: lcdtext-sim hands
// it standard output or a file as an Output (../output.h), which keeps the first failed write's
// reason and drops what follows.
#pragma once

#include <streambuf>
#include <string_view>

namespace sim {

inline void WriteText(std::streambuf& out, std::string_view text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace sim
