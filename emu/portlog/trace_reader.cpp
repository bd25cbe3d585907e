#include "trace_reader.h"

#include <charconv>
#include <cstdio>

#include "port_space.h"

namespace portlog {
namespace {

constexpr std::string_view kRead = "parallel_ioport_read ";
constexpr std::string_view kWrite = "parallel_ioport_write ";

// QEMU's port answers at eight addresses from its base: data, status and control, which the
// panel's lines are wired to, and the EPP address and data registers after them.
constexpr unsigned kQemuPortAddresses = 8;

// Reads an unsigned number at the front of `text` and moves past it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// A number of `fewest` to `most` hexadecimal digits at the front of `text`.
bool TakeHex(std::string_view& text, unsigned& value, std::size_t fewest, std::size_t most) {
  std::size_t before = text.size();
  if (!TakeNumber(text, value, 16)) return false;
  std::size_t digits = before - text.size();
  return digits >= fewest && digits <= most;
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

// Whether the line names one of the port's events: after QEMU's time, or something shaped
// like it, or at the start of a line logged without times.
bool NamesThePortsEvent(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos &&
      line.substr(0, colon).find_first_not_of("0123456789@.") == std::string_view::npos) {
    line.remove_prefix(colon + 1);
  }
  for (std::string_view event : {kRead, kWrite}) {
    std::string_view name = event.substr(0, event.size() - 1);
    if (line.starts_with(name) && (line.size() == name.size() || line[name.size()] == ' '))
      return true;
  }
  return false;
}

// QEMU ended while it wrote an access (a signal, a crash) and then wrote its own message: the
// line is the access cut short with the message after it. The access is left out, as that of
// a last line cut short is.
bool IsCutByQemusMessage(std::string_view line) {
  for (std::size_t at = line.find(':') + 1; at < line.size(); ++at) {
    if (IsQemuMessage(line.substr(at))) return true;
  }
  return false;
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

// A line as a message shows it: its first 80 bytes, control bytes as \xHH.
std::string Shown(std::string_view line) {
  constexpr std::size_t kShown = 80;
  std::string shown;
  for (char c : line.substr(0, kShown)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    shown += hex;
  }
  return line.size() > kShown ? shown + "..." : shown;
}

std::string NotAnAccess(int lineNumber, std::string_view line) {
  return "line " + std::to_string(lineNumber) +
         ": not a parallel-port access as QEMU writes one: " + Shown(line);
}

std::string Backwards(int lineNumber, std::uint64_t by, std::string_view line) {
  char text[96];
  std::snprintf(text, sizeof text, "line %d: the time goes back %llu.%06llu s: ", lineNumber,
                static_cast<unsigned long long>(by / 1000000),
                static_cast<unsigned long long>(by % 1000000));
  return text + std::string(line);
}

// "<thread>@<s>.<us>:parallel_ioport_write write [SW] addr 0x02 val 0xcc": the event, the
// same word again, the port's mode in brackets, the register's offset and the byte. An access
// at any of the port's eight addresses; nothing for a line that is not one.
std::optional<Access> ParsePortLine(std::string_view line) {
  Access access;
  if (!TakeTimestamp(line, access.wallMicros)) return std::nullopt;
  if (TakeText(line, kRead) && TakeText(line, "read [")) {
    access.direction = panel::Direction::kIn;
  } else if (TakeText(line, kWrite) && TakeText(line, "write [")) {
    access.direction = panel::Direction::kOut;
  } else {
    return std::nullopt;
  }
  std::size_t mode = line.find("] addr 0x");
  if (mode == 0 || mode == std::string_view::npos ||
      line.substr(0, mode).find_first_of(" []") != std::string_view::npos) {
    return std::nullopt;
  }
  line.remove_prefix(mode + 9);
  unsigned offset = 0, value = 0;
  if (!TakeHex(line, offset, 1, 4) || offset >= kQemuPortAddresses || !TakeText(line, " val 0x") ||
      !TakeHex(line, value, 1, 2) || !line.empty()) {
    return std::nullopt;
  }
  access.port = static_cast<std::uint16_t>(panel::PortSpace::kParallelBase + offset);
  access.value = static_cast<std::uint8_t>(value);
  return access;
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

// QEMU's port answers at offsets 3 to 7 too, its EPP registers, which in its plain mode ("[SW]")
// read 0xFF and change neither the data nor the control register when written: accesses that
// QEMU writes, and none of the three registers the panel is wired through.
std::optional<Access> ParseAccessLine(std::string_view line) {
  auto access = ParsePortLine(line);
  if (access && access->port > panel::PortSpace::kParallelBase + 2) return std::nullopt;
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
  if (stopped()) return;
  auto access = ParseAccessLine(line);
  if (!access) {
    // Another event, QEMU's message or an access of no line of the panel's are nothing to
    // replay; a line of the port's events that holds no access as QEMU writes one (a byte
    // changed on the disk, an edit) would leave out an access the guest made.
    if (!ParsePortLine(line) && NamesThePortsEvent(line) && !IsCutByQemusMessage(line)) {
      kind_ = LogKind::kPortTrace;
      error_ = NotAnAccess(lines_, line);
    }
    return;
  }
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
