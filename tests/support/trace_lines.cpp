/*
 * Picks port accesses or latches out of mixed output by trying a strict parser on each line and
 * keeping, in order, what it accepts. Parsed holds the loop both kinds share, and UntimedTrace
 * prints again what Latches kept.
 */
#include "trace_lines.h"

#include <cstdio>

#include "run_program.h"

namespace testsupport {
namespace {

bool ParseAccess(const std::string& line, PortAccess* access) {
  char direction[4] = {};
  int consumed = 0;
  // sscanf leaves %n out of its count; it stores how far the match went, so "5 out 0x378 0x38 x"
  // fills four fields but is refused for its tail.
  if (std::sscanf(line.c_str(), "%ld %3s 0x%x 0x%x%n", &access->time, direction, &access->port,
                  &access->value, &consumed) != 4 ||
      static_cast<size_t>(consumed) != line.size()) {
    return false;
  }
  access->isWrite = std::string(direction) == "out";
  return access->isWrite || std::string(direction) == "in";
}

bool ParseLatch(const std::string& line, Latch* latch) {
  int consumed = 0;
  // An --io line fails here: in "5 out 0x378 0x38", %c takes the 'o' and the literal 0x then meets
  // 'u'.
  if (std::sscanf(line.c_str(), "%ld %c 0x%x%n", &latch->time, &latch->kind, &latch->byte,
                  &consumed) != 3 ||
      static_cast<size_t>(consumed) != line.size()) {
    return false;
  }
  return latch->kind == 'I' || latch->kind == 'D';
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

std::vector<Latch> Latches(const std::string& out) { return Parsed(out, ParseLatch); }

std::string UntimedTrace(const std::string& out) {
  std::string text;
  for (const auto& latch : Latches(out)) {
    char line[16];
    std::snprintf(line, sizeof line, "%c 0x%02X\n", latch.kind, latch.byte);
    text += line;
  }
  return text;
}

}  // namespace testsupport
