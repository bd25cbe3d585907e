#include "io_view.h"

#include <cinttypes>
#include <cstdio>

#include "write_text.h"

namespace sim {

void IoView::OnPortAccess(panel::Micros t, panel::Direction direction, std::uint16_t port,
                          std::uint8_t value) {
  char line[64];
  int length = std::snprintf(line, sizeof line, "%" PRIu64 " %s 0x%03X 0x%02X\n", t,
                             direction == panel::Direction::kOut ? "out" : "in", port, value);
  WriteText(out_, std::string_view(line, static_cast<std::size_t>(length)));
}

}  // namespace sim
