// Unsigned numbers read from text as strtoul reads them in the C locale, but without the C
// library: since glibc 2.38, g++'s _GNU_SOURCE makes strtoul, atoi and sscanf symbols of
// 2.38 that also read "0b" binary, so a build on a later Debian would no longer run on
// Debian 12, and would read other values than a build on Debian 12. Header-only, for
// lcdtext-sim and its library alike.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace protocol {

// The whole of `text` as an unsigned number: white space and a '+' may come first, as for
// strtoul. Base 10, or base 0: hexadecimal after "0x" or "0X", octal after a leading 0,
// decimal otherwise. Nothing when anything else is there (a sign '-' too), or when the
// value does not fit.
inline std::optional<unsigned long> ParseUnsigned(std::string_view text, int base) {
  size_t first = text.find_first_not_of(" \t\n\v\f\r");
  text.remove_prefix(first == std::string_view::npos ? text.size() : first);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto isHexDigit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  if (base == 0) {
    base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        isHexDigit(text[2])) {
      text.remove_prefix(2);
      base = 16;
    } else if (!text.empty() && text[0] == '0') {
      base = 8;  // the leading 0 counts as a digit: "0" alone is zero
    }
  }
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

}  // namespace protocol
