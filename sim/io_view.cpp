/*
 * Prints each port access as one line: time, direction, port and value, the last two in
 * hexadecimal.
 */
#include "io_view.h"

#include <cinttypes>

namespace sim {

void IoView::OnPortAccess(panel::Micros t, panel::Direction direction, std::uint16_t port,
                          std::uint8_t value) {
  std::fprintf(out_, "%" PRIu64 " %s 0x%03X 0x%02X\n", t,
               direction == panel::Direction::kOut ? "out" : "in", port, value);
}

}  // namespace sim
