#include "sim_run.h"

#include <cstdio>
#include <sstream>

namespace lcdtest {
namespace {

using testsupport::Lines;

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

bool ParseLatch(const std::string& line, Latch* latch) {
  int consumed = 0;
  if (std::sscanf(line.c_str(), "%ld %c 0x%x%n", &latch->time, &latch->kind, &latch->byte,
                  &consumed) != 3 ||
      static_cast<size_t>(consumed) != line.size()) {
    return false;
  }
  return latch->kind == 'I' || latch->kind == 'D';
}

std::string PanelRow(const std::string& text) {
  return "|" + text + std::string(text.size() < 20 ? 20 - text.size() : 0, ' ') + "|\n";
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

// Where the line that ends just before `end` starts (`end` follows a line feed).
size_t StartOfLineBefore(const std::string& text, size_t end) {
  if (end < 2) return 0;
  size_t feed = text.rfind('\n', end - 2);
  return feed == std::string::npos ? 0 : feed + 1;
}

}  // namespace

testsupport::RunOptions SimOptions(const std::vector<std::string>& options,
                                   const std::string& feed) {
  testsupport::RunOptions run;
  run.argv.push_back(testsupport::BuiltProgram("lcdtext-sim"));
  run.argv.insert(run.argv.end(), options.begin(), options.end());
  run.input = feed;
  run.timeoutSeconds = 30;
  return run;
}

testsupport::RunResult RunSim(const std::vector<std::string>& options, const std::string& feed) {
  return testsupport::Run(SimOptions(options, feed));
}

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

ScreenOutput SplitScreen(const std::string& out) {
  size_t start = StartOfLineBefore(out, StartOfLineBefore(out, out.size()));
  return {out.substr(0, start), out.substr(start)};
}

std::string Screen(const std::string& top, const std::string& bottom) {
  return PanelRow(top) + PanelRow(bottom);
}

testing::AssertionResult SameLines(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  auto want = Lines(expected);
  auto got = Lines(actual);
  size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first])
    ++first;
  auto lineAt = [](const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? testsupport::Visible(lines[i]) : std::string("(no line)");
  };
  return testing::AssertionFailure()
         << "first difference at line " << first + 1 << " of " << want.size() << " expected, "
         << got.size() << " printed\n  expected: " << lineAt(want, first)
         << "\n  printed:  " << lineAt(got, first) << "\nwhole output:\n"
         << testsupport::Visible(actual);
}

}  // namespace lcdtest
