#include "qemu_trace.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "port_space.h"

namespace portlog {
namespace {

constexpr std::string_view kRead = "parallel_ioport_read ";
constexpr std::string_view kWrite = "parallel_ioport_write ";

// Reads an unsigned number at the front of `text` and moves past it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

// "<thread>@<seconds>.<microseconds>:" in front of each event of the log backend.
bool TakeTimestamp(std::string_view& line, std::uint64_t& wallMicros) {
  std::uint64_t thread = 0, seconds = 0;
  if (!TakeNumber(line, thread) || !TakeText(line, "@") || !TakeNumber(line, seconds) ||
      !TakeText(line, ".")) {
    return false;
  }
  std::uint64_t micros = 0;
  std::size_t before = line.size();
  if (!TakeNumber(line, micros) || before - line.size() != 6 || !TakeText(line, ":")) {
    return false;
  }
  wallMicros = seconds * 1000000 + micros;
  return true;
}

// "<thread>@<s>.<us>:parallel_ioport_write write [SW] addr 0x02 val 0xcc"
std::optional<Access> ParseLine(std::string_view line) {
  Access access;
  if (!TakeTimestamp(line, access.wallMicros)) return std::nullopt;
  if (TakeText(line, kRead)) {
    access.direction = panel::Direction::kIn;
  } else if (TakeText(line, kWrite)) {
    access.direction = panel::Direction::kOut;
  } else {
    return std::nullopt;
  }
  auto addr = line.find(" addr 0x");
  if (addr == std::string_view::npos) return std::nullopt;
  line.remove_prefix(addr + 8);
  unsigned offset = 0, value = 0;
  if (!TakeNumber(line, offset, 16) || !TakeText(line, " val 0x") || line.size() > 2 ||
      !TakeNumber(line, value, 16) || !line.empty() || offset > 2) {
    return std::nullopt;
  }
  access.port = static_cast<std::uint16_t>(panel::PortSpace::kParallelBase + offset);
  access.value = static_cast<std::uint8_t>(value);
  return access;
}

std::string Backwards(int lineNumber, std::uint64_t by, std::string_view line) {
  char text[96];
  std::snprintf(text, sizeof text, "line %d: the time goes back %llu.%06llu s: ", lineNumber,
                static_cast<unsigned long long>(by / 1000000),
                static_cast<unsigned long long>(by % 1000000));
  return text + std::string(line);
}

}  // namespace

Trace ReadQemuTrace(std::string_view log) {
  Trace trace;
  for (int lineNumber = 1; !log.empty(); ++lineNumber) {
    auto end = log.find('\n');
    if (end == std::string_view::npos) break;  // cut short when QEMU was stopped
    std::string_view line = log.substr(0, end);
    if (auto access = ParseLine(line)) {
      if (!trace.accesses.empty() && access->wallMicros < trace.accesses.back().wallMicros) {
        trace.error =
            Backwards(lineNumber, trace.accesses.back().wallMicros - access->wallMicros, line);
        break;
      }
      trace.accesses.push_back(*access);
    }
    log.remove_prefix(end + 1);
  }
  return trace;
}

void Replay(const std::vector<Access>& accesses, panel::Machine& machine) {
  if (accesses.empty()) return;
  std::uint64_t start = accesses.front().wallMicros;
  machine.Ioperm(0, panel::PortSpace::kParallelBase, 3, true, true);
  panel::Micros t = 0;
  for (const auto& access : accesses) {
    t = access.wallMicros - start;
    if (access.direction == panel::Direction::kOut) {
      machine.Out(t, access.port, access.value);
    } else {
      machine.In(t, access.port, access.value);
    }
  }
  machine.End(t);
}

}  // namespace portlog
