#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace sim {
namespace {

bool ParseByte(std::string_view text, std::uint8_t* value) {
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  unsigned long parsed = std::strtoul(copy.c_str(), &end, 0);
  if (copy.empty() || *end != '\0' || errno != 0 || parsed > 0xFF || copy[0] == '-') return false;
  *value = static_cast<std::uint8_t>(parsed);
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  constexpr std::string_view kControl = "--control=";
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--screen") {
      options.screen = true;
    } else if (arg == "--io") {
      options.io = true;
    } else if (arg == "--deny-ioperm") {
      options.denyIoperm = true;
    } else if (arg.starts_with(kControl)) {
      if (!ParseByte(arg.substr(kControl.size()), &options.control)) {
        *error = "--control needs a byte, such as 0xC0: " + std::string(arg);
        return std::nullopt;
      }
    } else {
      *error = "unknown argument: " + std::string(arg);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace sim
