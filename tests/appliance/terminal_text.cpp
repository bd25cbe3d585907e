/*
 * Walks the bytes from ESC to ESC, choosing by the byte after each ESC how to find that sequence's
 * end, and stops at the first that has none. FirstBrokenEscape resumes its search at the end
 * SequenceEnd returns, so the ESC inside a control string's ST is not taken for a new sequence. No
 * state is kept between calls. From SequenceEnd npos means broken; from FirstBrokenEscape it means
 * nothing is.
 */
#include "terminal_text.h"

namespace appliance {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool Within(char c, unsigned char first, unsigned char last) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= first && byte <= last;
}

// From `at`, past the bytes within first..last.
std::size_t Skip(std::string_view bytes, std::size_t at, unsigned char first, unsigned char last) {
  while (at < bytes.size() && Within(bytes[at], first, last))
    ++at;
  return at;
}

bool StartsControlString(char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// The end of the sequence whose ESC is at `at` (one past its last byte), or npos when it is not
// whole.
std::size_t SequenceEnd(std::string_view bytes, std::size_t at) {
  std::size_t next = at + 1;
  if (next >= bytes.size()) return std::string_view::npos;
  char introducer = bytes[next];
  if (introducer == '[') {
    std::size_t final = Skip(bytes, Skip(bytes, next + 1, 0x30, 0x3F), 0x20, 0x2F);
    return final < bytes.size() && Within(bytes[final], 0x40, 0x7E) ? final + 1
                                                                    : std::string_view::npos;
  }
  if (StartsControlString(introducer)) {
    for (std::size_t i = next + 1; i < bytes.size(); ++i) {
      if (bytes[i] == kBell && introducer == ']') return i + 1;
      if (bytes[i] == kEscape) {
        // An ESC here either begins ST or cuts the string: in ESC _note ESC [0m a '[' follows it,
        // hence npos.
        return i + 1 < bytes.size() && bytes[i + 1] == '\\' ? i + 2 : std::string_view::npos;
      }
    }
    return std::string_view::npos;
  }
  // With no intermediates, as in ESC 7, `final` stays at `next` and the '7' itself ends the
  // sequence.
  std::size_t final = Skip(bytes, next, 0x20, 0x2F);
  return final < bytes.size() && Within(bytes[final], 0x30, 0x7E) ? final + 1
                                                                  : std::string_view::npos;
}

}  // namespace

std::size_t FirstBrokenEscape(std::string_view bytes) {
  for (std::size_t at = bytes.find(kEscape); at != std::string_view::npos;) {
    std::size_t end = SequenceEnd(bytes, at);
    if (end == std::string_view::npos) return at;
    at = bytes.find(kEscape, end);
  }
  return std::string_view::npos;
}

}  // namespace appliance
