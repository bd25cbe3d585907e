// The trace read as it comes, in pieces: a log that QEMU is still writing. A fault shows as an
// access lost or doubled where a piece ends inside a line, a line counted twice (a step back
// named at the wrong line), or a file taken for a trace that is none, or the other way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qemu_trace.h"
#include "qemu_traces.h"
#include "trace_reader.h"

namespace portlog {
namespace {

// Nine lines: the firmware's probe, another of QEMU's events, one instruction cycle; its first
// line is 73 bytes long.
const std::string kLog = testsupport::QemuTrace("probe-and-one-cycle.log");

std::vector<Access> FedInPieces(const std::string& log, std::size_t piece, TraceReader& reader) {
  std::vector<Access> accesses;
  for (std::size_t at = 0; at < log.size(); at += piece)
    reader.Feed(std::string_view(log).substr(at, piece), accesses);
  return accesses;
}

// Whatever the size of the pieces, the accesses are the whole file's, each once.
TEST(TraceReader, PiecesOfAnySizeGiveTheWholeFilesAccesses) {
  auto whole = ReadQemuTrace(kLog).accesses;
  ASSERT_EQ(whole.size(), 8u);
  for (std::size_t piece : {1u, 2u, 7u, 73u, 74u, 75u, 4096u}) {
    SCOPED_TRACE(piece);
    TraceReader reader;
    auto accesses = FedInPieces(kLog, piece, reader);
    ASSERT_EQ(accesses.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(accesses[i].wallMicros, whole[i].wallMicros);
      EXPECT_EQ(accesses[i].port, whole[i].port);
      EXPECT_EQ(accesses[i].value, whole[i].value);
    }
    EXPECT_EQ(reader.lines(), 9);
    EXPECT_EQ(reader.kind(), LogKind::kPortTrace);
  }
}

// A line cut short is held until its line feed comes, then taken whole: not taken half
// (val 0x3 for 0x38) and not lost.
TEST(TraceReader, HoldsALineCutShortUntilItsLineFeed) {
  TraceReader reader;
  std::vector<Access> accesses;
  reader.Feed("1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x3", accesses);
  EXPECT_TRUE(accesses.empty());
  EXPECT_EQ(reader.lines(), 0);
  reader.Feed("8\n1@1.000", accesses);
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0].value, 0x38);
  reader.Feed("010:parallel_ioport_read read [SW] addr 0x02 val 0xc0\n", accesses);
  ASSERT_EQ(accesses.size(), 2u);
  EXPECT_EQ(accesses[1].wallMicros, 1000010u);
  EXPECT_EQ(reader.lines(), 2);
}

// The step back is found across pieces and named by its line in the whole file; nothing after
// it is taken, even when more comes.
TEST(TraceReader, NamesAStepBackByItsLineAcrossPieces) {
  const std::string back = "1@1.999999:parallel_ioport_write write [SW] addr 0x02 val 0xc0";
  TraceReader reader;
  auto accesses = FedInPieces(
      "1@2.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\nsome other line\n" + back +
          "\n1@3.000000:parallel_ioport_write write [SW] addr 0x00 val 0x01\n",
      5, reader);
  EXPECT_EQ(reader.error(), "line 3: the time goes back 0.000001 s: " + back);
  EXPECT_TRUE(reader.stopped());
  EXPECT_EQ(accesses.size(), 1u);
  reader.Feed("1@4.000000:parallel_ioport_write write [SW] addr 0x00 val 0x02\n", accesses);
  EXPECT_EQ(accesses.size(), 1u);
}

// A line that names one of the port's events but holds no access as QEMU writes one (a byte
// changed on the disk, an edit, two logs run together) stops the reading at that line, which
// is named, as a step back is: read past, the panel would go on without an access the guest
// made. So does such a line before the first access: the file is QEMU's trace, broken there.
TEST(TraceReader, StopsAtALineOfThePortsEventsThatHoldsNoAccessAsQemuWritesOne) {
  const std::string first = "1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n";
  const std::string after = "1@1.000030:parallel_ioport_write write [SW] addr 0x02 val 0xcb\n";
  struct Case {
    const char* what;
    std::string line;
    std::string shown = "";  // as the message shows the line, when not as it is
  };
  const std::string longLine =
      "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0x" + std::string(100, '1');
  const Case cases[] = {
      {"a value that is no number",
       "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0xzz"},
      {"a value of more than a byte",
       "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0x100"},
      {"an address past the port's eight",
       "1@1.000010:parallel_ioport_write write [SW] addr 0x08 val 0x01"},
      {"no value", "1@1.000010:parallel_ioport_read read [SW] addr 0x02"},
      {"no address", "1@1.000010:parallel_ioport_read read [SW] val 0xcc"},
      {"the event alone", "1@1.000010:parallel_ioport_write"},
      {"no mode", "1@1.000010:parallel_ioport_write write addr 0x00 val 0x01"},
      {"the word of the other event",
       "1@1.000010:parallel_ioport_write read [SW] addr 0x00 val 0x01"},
      {"more after the value", "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0x01 x"},
      {"a time cut short", "1@1.0000:parallel_ioport_write write [SW] addr 0x00 val 0x01"},
      {"no time, after accesses with times", "parallel_ioport_write write [SW] addr 0x00 val 0x01"},
      {"a control byte", "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0x\x1b[2J",
       "1@1.000010:parallel_ioport_write write [SW] addr 0x00 val 0x\\x1b[2J"},
      {"a long line", longLine, longLine.substr(0, 80) + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown = c.shown.empty() ? c.line : c.shown;
    for (std::size_t piece : {1u, 4096u}) {
      TraceReader reader;
      auto accesses = FedInPieces(first + c.line + "\n" + after, piece, reader);
      EXPECT_EQ(reader.error(), "line 2: not a parallel-port access as QEMU writes one: " + shown);
      EXPECT_TRUE(reader.stopped());
      EXPECT_EQ(reader.kind(), LogKind::kPortTrace);
      EXPECT_EQ(accesses.size(), 1u) << "an access after the line was taken";
    }
  }
  // Before the first access: the file is QEMU's trace of the port, broken at that line.
  auto broken = ReadQemuTrace("qemu-system-i386: x\n" + cases[0].line + "\n" + after);
  EXPECT_EQ(broken.error,
            "line 2: not a parallel-port access as QEMU writes one: " + cases[0].line);
  EXPECT_EQ(broken.kind, LogKind::kPortTrace);
  EXPECT_TRUE(broken.accesses.empty());
}

// What QEMU writes of the port is no fault: an access of another mode's port ("[HW]"), one at
// the EPP registers after the panel's three (no access of the panel's), and a line whose
// access QEMU's own message cut short as QEMU ended.
TEST(TraceReader, TakesEveryLineOfThePortsEventsThatQemuWrites) {
  const std::string log =
      "1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n"
      "1@1.000001:parallel_ioport_write write [HW] addr 0x00 val 0x39\n"
      "1@1.000002:parallel_ioport_write write [SW] addr 0x04 val 0x3a\n"
      "1@1.000003:parallel_ioport_read read [SW] addr 0x07 val 0xff\n"
      "1@1.000004:parallel_ioport_write write [SW] addr 0x0"
      "2026-12-18T13:31:48.123456Z qemu-system-i386: terminating on signal 15\n"
      "1@1.000005:parallel_ioport_read read [SW] addr 0x02 val 0xcc\n";
  auto trace = ReadQemuTrace(log);
  EXPECT_EQ(trace.error, "");
  ASSERT_EQ(trace.accesses.size(), 3u);
  EXPECT_EQ(trace.accesses[1].value, 0x39);
  EXPECT_EQ(trace.accesses[2].port, 0x37A);
}

// What a file is, told from its first lines: only QEMU's trace with times is replayed; QEMU's
// log without an access yet may still become one; anything else never will.
TEST(TraceReader, TellsWhatAFileIs) {
  struct Case {
    const char* what;
    std::string bytes;
    LogKind kind;
    int decidingLine;
  };
  const Case cases[] = {
      {"nothing", "", LogKind::kNothingYet, 0},
      {"QEMU's first line, begun", "4242@1797600688.75", LogKind::kNothingYet, 0},
      {"another event",
       "4242@1797600688.900000:memory_region_ops_read cpu 0 addr 0x3fd value 0x60\n",
       LogKind::kQemuLog, 0},
      {"QEMU's message", "2026-12-18T13:31:48.123456Z qemu-system-i386: warning: x\n",
       LogKind::kQemuLog, 0},
      {"QEMU's log, then a line of -d's own", "qemu-system-i386: x\nInvalid read at addr 0x1\n",
       LogKind::kQemuLog, 0},
      {"an access after QEMU's other lines",
       "qemu-system-i386: x\n1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n",
       LogKind::kPortTrace, 0},
      {"a feed", "1:1:Hello\n0:1:screen\n", LogKind::kForeign, 1},
      {"the port's events without times",
       "qemu-system-i386: x\nparallel_ioport_write write [SW] addr 0x00 val 0x38\n",
       LogKind::kNoTimestamps, 2},
      {"binary",
       std::string("\x7f"
                   "ELF\x01\x01\x01\0\0\n",
                   10),
       LogKind::kBinary, 1},
      {"a NUL on the second line", std::string("qemu-system-i386: x\nab\0", 23), LogKind::kBinary,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TraceReader reader;
    std::vector<Access> accesses;
    reader.Feed(c.bytes, accesses);
    EXPECT_EQ(reader.kind(), c.kind);
    EXPECT_EQ(reader.decidingLine(), c.decidingLine);
  }
}

// At the end of a file that is not followed, a last line cut short still tells the file's
// kind (a one-line feed without its line feed is no trace), and its access is left out.
TEST(TraceReader, AtTheEndACutLineTellsTheKindButGivesNoAccess) {
  struct Case {
    const char* what;
    std::string bytes;
    LogKind kind;
  };
  const Case cases[] = {
      {"a feed's one line", "1:1:Hello", LogKind::kForeign},
      {"an access cut short", "1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x3",
       LogKind::kQemuLog},
      {"a trace whose last access is cut short",
       "1@1.000000:parallel_ioport_write write [SW] addr 0x00 val 0x38\n"
       "1@1.000010:parallel_ioport_write write [SW] addr 0x0",
       LogKind::kPortTrace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto trace = ReadQemuTrace(c.bytes);
    EXPECT_EQ(trace.kind, c.kind);
    EXPECT_EQ(trace.accesses.size(), c.kind == LogKind::kPortTrace ? 1u : 0u);
  }
}

}  // namespace
}  // namespace portlog
