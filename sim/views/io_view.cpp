/*
 * Builds the line for a port access in a stack buffer and writes it in one call.
 */
#include "io_view.h"

#include <charconv>

#include "hex.h"
#include "write_text.h"

namespace sim {

void IoView::OnPortAccess(panel::Micros t, panel::Direction direction, std::uint16_t port,
                          std::uint8_t value) {
  char line[64];
  // A 64-bit time has at most 20 digits, so it fits the 24 characters allowed here.
  char* at = std::to_chars(line, line + 24, t).ptr;
  for (const char* c = direction == panel::Direction::kOut ? " out " : " in "; *c != '\0'; ++c)
    *at++ = *c;
  at += panel::WriteHex(at, port, 3);
  *at++ = ' ';
  at += panel::WriteHex(at, value);
  *at++ = '\n';
  WriteText(out_, std::string_view(line, static_cast<std::size_t>(at - line)));
}

}  // namespace sim
