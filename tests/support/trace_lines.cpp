#include "trace_lines.h"

#include <cstdio>

#include "run_program.h"

namespace testsupport {
namespace {

bool ParseAccess(const std::string& line, PortAccess* access) {
  char direction[4] = {};
  int consumed = 0;
  if (std::sscanf(line.c_str(), "%ld %3s 0x%x 0x%x%n", &access->time, direction, &access->port,
                  &access->value, &consumed) != 4 ||
      static_cast<size_t>(consumed) != line.size()) {
    return false;
  }
  access->isWrite = std::string(direction) == "out";
  return access->isWrite || std::string(direction) == "in";
}

bool ParseLatch(const std::string& line, TracedLatch* latch) {
  char kind = '?';
  unsigned byte = 0;
  int consumed = 0;
  if (std::sscanf(line.c_str(), "%ld %c 0x%x%n", &latch->time, &kind, &byte, &consumed) != 3 ||
      static_cast<size_t>(consumed) != line.size() || byte > 0xFF) {
    return false;
  }
  latch->RS = kind == 'D';
  latch->byte = static_cast<std::uint8_t>(byte);
  return kind == 'I' || kind == 'D';
}

// The lines of `out` that `parse` takes, in order.
template <typename Event>
std::vector<Event> Parsed(const std::string& out, bool (*parse)(const std::string&, Event*)) {
  std::vector<Event> events;
  for (const auto& line : Lines(out)) {
    Event event;
    if (parse(line, &event)) events.push_back(event);
  }
  return events;
}

}  // namespace

std::vector<PortAccess> PortAccesses(const std::string& out) { return Parsed(out, ParseAccess); }

std::vector<TracedLatch> Latches(const std::string& out) { return Parsed(out, ParseLatch); }

std::string UntimedTrace(const std::string& out) {
  std::string text;
  for (const auto& latch : Latches(out))
    text += panel::LatchText(latch) + "\n";
  return text;
}

}  // namespace testsupport
