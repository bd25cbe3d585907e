/*
 * Writes a line for each latch: its time, a space and LatchText's form.
 */
#include "trace_view.h"

#include <charconv>

#include "write_text.h"

namespace sim {

void TraceView::OnLatched(panel::Micros t, const panel::Latch& latch) {
  char time[24];
  // Up to 20 digits leave room in the 24 bytes for the space added next.
  char* end = std::to_chars(time, time + sizeof time, t).ptr;
  *end++ = ' ';
  WriteText(out_, std::string_view(time, static_cast<std::size_t>(end - time)));
  WriteText(out_, panel::LatchText(latch));
  WriteText(out_, "\n");
}

}  // namespace sim
