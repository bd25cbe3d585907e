#include "trace_view.h"

#include <cinttypes>
#include <cstdio>

#include "write_text.h"

namespace sim {

void TraceView::OnLatched(panel::Micros t, bool RS, std::uint8_t byte) {
  char line[48];
  int length = std::snprintf(line, sizeof line, "%" PRIu64 " %c 0x%02X\n", t, RS ? 'D' : 'I', byte);
  WriteText(out_, std::string_view(line, static_cast<std::size_t>(length)));
}

}  // namespace sim
