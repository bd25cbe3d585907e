/*
 * Asks the terminal where its cursor is, and reads the answer from the same input that the user
 * types on. AskCursor turns off line buffering and echo, sends the query, gathers bytes until
 * ReportAtEnd finds a whole report or half a second is over, then restores the settings. Bytes
 * ahead of the report go through TakeTypedAhead to the caller.
 */
#include "cursor_report.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string>
#include <string_view>

#include "number.h"

namespace sim {
namespace {

// Where the terminal's cursor position report ("ESC [ line ; column R") begins, when `bytes`
// end with one; npos otherwise.
std::size_t ReportAtEnd(const std::string& bytes) {
  // The last escape counts, so earlier key sequences stay outside the report. For "ab", ESC,
  // "[12;5R" it is at 2, and the numbers are the 9 - 2 - 3 = 4 bytes "12;5".
  std::size_t at = bytes.rfind("\x1b[");
  if (at == std::string::npos || bytes.back() != 'R') return std::string::npos;
  std::string_view numbers(bytes.data() + at + 2, bytes.size() - at - 3);  // "line;column"
  std::size_t semicolon = numbers.find(';');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (semicolon == std::string_view::npos) return std::string::npos;
  bool whole = digits(numbers.substr(0, semicolon)) && digits(numbers.substr(semicolon + 1));
  return whole ? at : std::string::npos;
}

}  // namespace

std::optional<CursorPosition> AskCursor(int in, int out, TypedAhead* typedAhead) {
  termios saved{};
  if (tcgetattr(in, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both at 0 a read never waits; poll does, 50 ms at most, so the deadline is checked
  // regularly.
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(in, TCSANOW, &quiet) != 0) return std::nullopt;
  std::string bytes;
  std::size_t report = std::string::npos;
  if (write(out, "\x1b[6n", 4) == 4) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (report == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{in, POLLIN, 0};
      char c = 0;
      // One byte at a time, so that nothing after the report's R is taken from the input.
      if (poll(&ready, 1, 50) > 0 && read(in, &c, 1) == 1) {
        bytes += c;
        if (c == 'R') report = ReportAtEnd(bytes);
      }
    }
  }
  tcsetattr(in, TCSANOW, &saved);
  // Digits alone on either side of the semicolon: ReportAtEnd saw to it.
  std::optional<CursorPosition> at;
  if (report != std::string::npos) {
    std::string_view numbers(bytes.data() + report + 2, bytes.size() - report - 3);
    std::size_t semicolon = numbers.find(';');
    auto line = protocol::ParseUnsigned(numbers.substr(0, semicolon), 10);
    auto column = protocol::ParseUnsigned(numbers.substr(semicolon + 1), 10);
    constexpr auto kMost = static_cast<unsigned long>(std::numeric_limits<int>::max());
    if (line && column && *line <= kMost && *column <= kMost)
      at = CursorPosition{static_cast<int>(*line), static_cast<int>(*column)};
  }
  // Without a report, npos makes substr keep all the bytes as typed ahead.
  std::optional<int> column = at ? std::optional<int>(at->column) : std::nullopt;
  *typedAhead = TakeTypedAhead(std::string_view(bytes).substr(0, report), saved, column);
  return at;
}

}  // namespace sim
