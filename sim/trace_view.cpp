#include "trace_view.h"

#include <cinttypes>

namespace sim {

void TraceView::OnLatched(panel::Micros t, bool RS, std::uint8_t byte) {
  std::fprintf(out_, "%" PRIu64 " %c 0x%02X\n", t, RS ? 'D' : 'I', byte);
}

}  // namespace sim
