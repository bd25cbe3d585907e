#include "trace_reader.h"

#include <charconv>
#include <cstdio>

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
  if (!text.starts_with(expected)) return false;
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
  if (seconds > (UINT64_MAX - micros) / 1000000) return false;  // no clock of QEMU's says so
  wallMicros = seconds * 1000000 + micros;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// QEMU's own messages: with -msg timestamp=on they begin with the UTC time,
// "2026-12-18T13:31:48.123456Z qemu-system-x86_64: ...", and without it with the program's
// name.
bool IsQemuMessage(std::string_view line) {
  if (line.starts_with("qemu-system-") || line.starts_with("qemu: ")) return true;
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (line.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(line[i]) : line[i] != kShape[i]) return false;
  }
  return true;
}

bool IsQemuLine(std::string_view line) {
  std::uint64_t ignored = 0;
  std::string_view rest = line;
  return TakeTimestamp(rest, ignored) || IsQemuMessage(line);
}

// A byte that no text log holds; a tab and a carriage return can come in QEMU's messages.
bool IsBinary(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
}

std::string Backwards(int lineNumber, std::uint64_t by, std::string_view line) {
  char text[96];
  std::snprintf(text, sizeof text, "line %d: the time goes back %llu.%06llu s: ", lineNumber,
                static_cast<unsigned long long>(by / 1000000),
                static_cast<unsigned long long>(by % 1000000));
  return text + std::string(line);
}

// What a line that came before the file's kind was known makes of it.
LogKind KindAfter(LogKind before, std::string_view line) {
  if (ParseAccessLine(line)) return LogKind::kPortTrace;
  if (line.starts_with(kRead) || line.starts_with(kWrite)) return LogKind::kNoTimestamps;
  if (IsQemuLine(line)) return LogKind::kQemuLog;
  if (before == LogKind::kQemuLog) return before;  // QEMU's log holds lines of other kinds too
  return LogKind::kForeign;
}

}  // namespace

// "<thread>@<s>.<us>:parallel_ioport_write write [SW] addr 0x02 val 0xcc"
std::optional<Access> ParseAccessLine(std::string_view line) {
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

bool TraceReader::stopped() const {
  return !error_.empty() || kind_ == LogKind::kForeign || kind_ == LogKind::kBinary ||
         kind_ == LogKind::kNoTimestamps;
}

void TraceReader::Feed(std::string_view bytes, std::vector<Access>& accesses) {
  while (!bytes.empty() && !stopped()) {
    auto end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (kind_ != LogKind::kPortTrace) {
      for (char c : piece) {
        if (!IsBinary(c)) continue;
        kind_ = LogKind::kBinary;
        decidingLine_ = lines_ + 1;
        return;
      }
    }
    if (end == std::string_view::npos) {
      held_ += piece;
      return;
    }
    bytes.remove_prefix(end + 1);
    if (held_.empty()) {
      TakeLine(piece, accesses);
    } else {
      std::string line = std::move(held_) + std::string(piece);
      held_.clear();
      TakeLine(line, accesses);
    }
  }
}

void TraceReader::TakeLine(std::string_view line, std::vector<Access>& accesses) {
  ++lines_;
  if (kind_ != LogKind::kPortTrace) Classify(line);
  if (kind_ != LogKind::kPortTrace) return;
  auto access = ParseAccessLine(line);
  if (!access) return;  // another event, or QEMU's message: nothing of the port's
  if (lastTime_ && access->wallMicros < *lastTime_) {
    error_ = Backwards(lines_, *lastTime_ - access->wallMicros, line);
    return;
  }
  lastTime_ = access->wallMicros;
  accesses.push_back(*access);
}

void TraceReader::Classify(std::string_view line) {
  kind_ = KindAfter(kind_, line);
  if (kind_ == LogKind::kForeign || kind_ == LogKind::kNoTimestamps) {
    decidingLine_ = lines_;
    decidingText_ = std::string(line);
  }
}

void TraceReader::End() {
  if (held_.empty() || stopped() || kind_ == LogKind::kPortTrace) return;
  ++lines_;
  Classify(held_);
  // The cut line's access is left out: the file holds none yet.
  if (kind_ == LogKind::kPortTrace) kind_ = LogKind::kQemuLog;
  held_.clear();
}

}  // namespace portlog
