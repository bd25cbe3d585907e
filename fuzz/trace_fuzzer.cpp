// The trace fuzzer: QEMU's trace of the parallel port read by portlog::TraceReader in pieces
// cut anywhere, as lcdtext-sim reads a log that QEMU is still writing, and the same bytes
// read at once, as a recorded log is. After every piece, what the pieces have given must be
// the start of what the whole gives, and at the end (and after End()) exactly the same: the
// same accesses, kind, refusal and lines. What the reader promises of any log is held against
// it too: accesses in time order, at times the log states, on the port's three registers,
// only in a trace; a decided kind and a refusal kept; the line that decided a kind named as
// the log has it. Any difference, and every sanitizer report, ends the run.
//
// An input is a first byte whose low three bits say how many piece sizes follow (the digits
// 0 to 7 say so too; none: the log in one piece), the sizes, a byte each (0: a read that found
// nothing new), then the log. The log is cut into pieces of those sizes in turn.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "port_space.h"
#include "run_program.h"
#include "trace_reader.h"

namespace {

using portlog::Access;
using portlog::LogKind;
using portlog::TraceReader;

struct Input {
  std::vector<std::size_t> sizes;
  std::string_view log;
};

Input Parse(std::string_view data) {
  Input input;
  if (data.empty()) return input;
  std::size_t count = static_cast<unsigned char>(data[0]) & 0x07u;
  data.remove_prefix(1);
  for (; count > 0 && !data.empty(); --count) {
    input.sizes.push_back(static_cast<unsigned char>(data[0]));
    data.remove_prefix(1);
  }
  input.log = data;
  return input;
}

// The log cut as the sizes say, in turn; sizes that are all 0 give each its empty read, then
// the log in one piece.
std::vector<std::string_view> Pieces(const Input& input) {
  std::vector<std::string_view> pieces;
  std::string_view rest = input.log;
  std::size_t total = 0;
  for (std::size_t size : input.sizes)
    total += size;
  if (total == 0) {
    pieces.assign(input.sizes.size(), std::string_view());
    pieces.push_back(rest);
    return pieces;
  }
  for (std::size_t i = 0; !rest.empty(); i = (i + 1) % input.sizes.size()) {
    std::size_t size = std::min(input.sizes[i], rest.size());
    pieces.push_back(rest.substr(0, size));
    rest.remove_prefix(size);
  }
  return pieces;
}

// What a reader tells of the log at one moment.
struct State {
  LogKind kind;
  bool stopped;
  std::string error;
  int lines;
  int decidingLine;
  std::string decidingText;
  std::size_t accesses;
  bool operator==(const State&) const = default;
};

State StateOf(const TraceReader& reader, std::size_t accesses) {
  return {reader.kind(),         reader.stopped(),      reader.error(), reader.lines(),
          reader.decidingLine(), reader.decidingText(), accesses};
}

bool Decided(LogKind kind) { return kind != LogKind::kNothingYet && kind != LogKind::kQemuLog; }

bool SameAccess(const Access& a, const Access& b) {
  return a.wallMicros == b.wallMicros && a.direction == b.direction && a.port == b.port &&
         a.value == b.value;
}

// Line `number` of the log (1 = the first), without its line feed.
std::string_view LineOf(std::string_view log, int number) {
  for (int line = 1; line < number; ++line) {
    auto end = log.find('\n');
    if (end == std::string_view::npos) return {};
    log.remove_prefix(end + 1);
  }
  return log.substr(0, log.find('\n'));
}

// The line that holds the log's first byte that no text holds (0: none).
int LineOfFirstControlByte(std::string_view log) {
  int line = 1;
  for (char c : log) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      ++line;
    } else if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
      return line;
    }
  }
  return 0;
}

const char* KindName(LogKind kind) {
  switch (kind) {
    case LogKind::kNothingYet:
      return "nothing yet";
    case LogKind::kQemuLog:
      return "QEMU's log";
    case LogKind::kPortTrace:
      return "port trace";
    case LogKind::kNoTimestamps:
      return "no timestamps";
    case LogKind::kForeign:
      return "foreign";
    case LogKind::kBinary:
      return "binary";
  }
  return "a kind of no name";
}

std::string Describe(const State& s) {
  char text[128];
  std::snprintf(text, sizeof text, "%s%s, %d lines, %zu accesses, deciding line %d",
                KindName(s.kind), s.stopped ? " (stopped)" : "", s.lines, s.accesses,
                s.decidingLine);
  return text + std::string(", error |") + testsupport::Visible(s.error) + "|, deciding text |" +
         testsupport::Visible(s.decidingText) + "|";
}

class Check {
 public:
  explicit Check(const Input& input) : input_(input) {}

  void Run() {
    where_ = "read whole";
    whole_.Feed(input_.log, wholeAccesses_);
    State wholeFed = StateOf(whole_, wholeAccesses_.size());
    HoldPromises(whole_, wholeAccesses_, false);
    auto pieces = Pieces(input_);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      where_ = "after piece " + std::to_string(i + 1) + " of " + std::to_string(pieces.size());
      FeedPiece(pieces[i]);
    }
    Compare(wholeFed);

    where_ = "after End()";
    whole_.End();
    cut_.End();
    State wholeEnded = StateOf(whole_, wholeAccesses_.size());
    Compare(wholeEnded);
    HoldPromises(whole_, wholeAccesses_, true);
    if (wholeFed.stopped && wholeEnded != wholeFed) Fail("End changed a reading that had stopped");
    if (Decided(wholeFed.kind) && wholeEnded.kind != wholeFed.kind) Fail("End changed the kind");
  }

 private:
  // Reads one piece and holds what the pieces have given so far against the whole.
  void FeedPiece(std::string_view piece) {
    State before = StateOf(cut_, cutAccesses_.size());
    cut_.Feed(piece, cutAccesses_);
    State now = StateOf(cut_, cutAccesses_.size());
    if (now.accesses < before.accesses) Fail("a piece took back accesses given before");
    if (now.accesses > wholeAccesses_.size()) Fail("the pieces gave more accesses than the whole");
    for (std::size_t i = before.accesses; i < now.accesses; ++i) {
      if (!SameAccess(cutAccesses_[i], wholeAccesses_[i])) {
        Fail("access " + std::to_string(i + 1) + " of the pieces is not the whole's");
      }
    }
    if (now.lines < before.lines || now.lines > whole_.lines()) {
      Fail("the pieces have taken " + std::to_string(now.lines) + " lines after " +
           std::to_string(before.lines) + ", the whole " + std::to_string(whole_.lines()));
    }
    if (before.stopped && now != before) Fail("a reading that had stopped took more");
    if (Decided(before.kind) && now.kind != before.kind) Fail("a decided kind changed");
    if (Decided(now.kind) && now.kind != whole_.kind()) Fail("the pieces decided another kind");
    if (!now.error.empty() && now.error != whole_.error()) Fail("the pieces refused otherwise");
  }

  void Compare(const State& whole) {
    State cut = StateOf(cut_, cutAccesses_.size());
    if (cut == whole) return;
    Fail("the pieces read otherwise than the whole:\n  pieces: " + Describe(cut) +
         "\n  whole:  " + Describe(whole));
  }

  // What the reader's header says of any log, held against the whole's reading.
  void HoldPromises(const TraceReader& reader, const std::vector<Access>& accesses, bool ended) {
    HoldAccessPromises(reader, accesses);
    int lineFeeds = 0;
    for (char c : input_.log)
      lineFeeds += c == '\n';
    if (!ended && !reader.stopped() && reader.lines() != lineFeeds) {
      Fail("the log has " + std::to_string(lineFeeds) + " whole lines, the reader took " +
           std::to_string(reader.lines()));
    }
    if (ended && !input_.log.empty() && reader.kind() == LogKind::kNothingYet) {
      Fail("a log that holds bytes is still of no kind at its end");
    }
    if (!reader.error().empty()) HoldRefusalPromises(reader);
    HoldDecidingLinePromises(reader);
  }

  void HoldAccessPromises(const TraceReader& reader, const std::vector<Access>& accesses) {
    if (!accesses.empty() && reader.kind() != LogKind::kPortTrace) {
      Fail("accesses read from a log that is no port trace");
    }
    for (std::size_t i = 0; i < accesses.size(); ++i) {
      const Access& a = accesses[i];
      std::string which = "access " + std::to_string(i + 1);
      if (a.port < panel::PortSpace::kParallelBase || a.port > panel::PortSpace::kParallelBase + 2)
        Fail(which + " is at port " + std::to_string(a.port) + ", not the parallel port's");
      if (a.direction != panel::Direction::kIn && a.direction != panel::Direction::kOut)
        Fail(which + " is neither a read nor a write");
      if (i > 0 && a.wallMicros < accesses[i - 1].wallMicros) Fail(which + " goes back in time");
      char stamp[48];
      std::snprintf(stamp, sizeof stamp, "%" PRIu64 ".%06" PRIu64 ":", a.wallMicros / 1000000,
                    a.wallMicros % 1000000);
      if (input_.log.find(stamp) == std::string_view::npos)
        Fail(which + " is at " + stamp + " a time no line of the log states");
    }
  }

  // "line N: why: ...", N a line taken, after which the reading has stopped.
  void HoldRefusalPromises(const TraceReader& reader) {
    if (!reader.stopped()) Fail("a refusal did not stop the reading");
    int number = 0;
    if (std::sscanf(reader.error().c_str(), "line %d: ", &number) != 1 || number < 1 ||
        number > reader.lines()) {
      Fail("the refusal names no line taken");
    }
  }

  void HoldDecidingLinePromises(const TraceReader& reader) {
    LogKind kind = reader.kind();
    if (kind == LogKind::kForeign || kind == LogKind::kNoTimestamps) {
      if (reader.decidingLine() < 1 || reader.decidingLine() > reader.lines())
        Fail("the kind was decided by no line taken");
      if (reader.decidingText() != LineOf(input_.log, reader.decidingLine()))
        Fail("the deciding text is not the log's line " + std::to_string(reader.decidingLine()));
    }
    if (kind == LogKind::kBinary && reader.decidingLine() != LineOfFirstControlByte(input_.log)) {
      Fail("binary decided at line " + std::to_string(reader.decidingLine()) +
           ", the first byte that no text holds is in line " +
           std::to_string(LineOfFirstControlByte(input_.log)));
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    std::string sizes;
    for (std::size_t size : input_.sizes)
      sizes += " " + std::to_string(size);
    std::fprintf(stderr, "trace fuzzer: %s\n%s, the log cut in pieces of%s bytes in turn:\n%s\n",
                 what.c_str(), where_.c_str(), sizes.empty() ? " all its" : sizes.c_str(),
                 testsupport::Visible(std::string(input_.log)).c_str());
    std::abort();
  }

  const Input& input_;
  TraceReader whole_, cut_;
  std::vector<Access> wholeAccesses_, cutAccesses_;
  std::string where_;  // the moment of the reading, for the message
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(input).Run();
  return 0;
}
