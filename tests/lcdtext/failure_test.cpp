// The ways the shipped lcdtext ends with a failure: port access refused (by the emulator and
// by this machine's own kernel), a read error on standard input, and memory that runs out.
#include <gtest/gtest.h>

#include <string>

#include "expected_trace.h"
#include "no_rawio.h"
#include "same_lines.h"
#include "sim_run.h"
#include "trace_lines.h"

namespace lcdtest {
namespace {

using testsupport::DropRawIoOrExit;
using testsupport::IopermRefusalText;
using testsupport::Latches;
using testsupport::PortAccesses;
using testsupport::RunSim;
using testsupport::SameLines;
using testsupport::SimOptions;

constexpr const char* kNotEnoughMemory = "not enough memory\n";
constexpr size_t kStartBytes = 18 * 1024 + 1024;  // nine screens of two rows, and the input

// How the preloaded heap runs out: after so many bytes, or at one request.
struct Heap {
  const char* rule;  // HEAP_BUDGET_BYTES or HEAP_REFUSE_REQUEST
  size_t value;
};

testsupport::RunResult RunWithHeap(Heap heap, const std::vector<std::string>& options,
                                   const std::string& feed) {
  auto run = SimOptions(options, feed);
  run.env = {{"LD_PRELOAD", HEAP_BUDGET_LIBRARY}, {heap.rule, std::to_string(heap.value)}};
  return testsupport::Run(run);
}

// Fault: port access refused by the system, but the driver goes on (or fails some other way)
// and drives the port without permission. A failure shows as a missing or different "ioperm"
// message, another status, or port accesses recorded after the refusal.
TEST(PortAccessTest, RefusedByTheEmulatorEndsBeforeAnyPortAccess) {
  auto run = RunSim({"--fast", "--io", "--deny-ioperm"}, "0:0:cls\n1:1:x\n");
  EXPECT_EQ(run.err, "ioperm: Operation not permitted\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(PortAccesses(run.out).empty()) << testsupport::Visible(run.out);
}

// Fault: the real binary, refused port access by the kernel itself (ENOSYS on a kernel
// without I/O port permissions, EPERM without CAP_SYS_RAWIO), is not stopped by the refusal.
// A failure shows as another message or status, or as 139: a port instruction run without
// permission faults.
TEST(PortAccessTest, RefusedByTheKernelEndsWithItsOwnErrorText) {
  const std::string refused = "ioperm: " + IopermRefusalText() + "\n";
  struct Case {
    const char* feed;
    int status;
    std::string err;
  };
  // Port access is first requested at the first line, whatever the line holds.
  for (const Case& c : {Case{"", 0, ""}, Case{"0:0:cls\n", 1, refused},
                        Case{"skipped, but initialises\n", 1, refused}}) {
    SCOPED_TRACE(testsupport::Visible(c.feed));
    testsupport::RunOptions options;
    options.argv = {testsupport::BuiltProgram("lcdtext")};
    options.input = c.feed;
    options.inChild = DropRawIoOrExit;
    auto run = testsupport::Run(options);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
  }
}

// Fault: a read error taken for the end of input (or not noticed at all, looping on the last
// line). A failure shows as status 0 without a message, or as a time-out.
TEST(InputTest, ReadErrorIsReportedWithStatusOne) {
  auto options = SimOptions({"--fast", "--io"}, "");
  options.stdinPath = "/";
  auto run = testsupport::Run(options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.err, "read: Is a directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(PortAccesses(run.out).empty()) << testsupport::Visible(run.out);
}

// Fault: an allocation at start whose failure is not checked, so that the program reads on
// and writes through a null pointer (status 139) or drives the panel first. A failure shows
// as another message or status, or as port accesses recorded before the end.
TEST(MemoryTest, ExhaustedAtStartEndsBeforeThePanelIsTouched) {
  // Out of memory at the first row buffer, in the middle of the store, at the input buffer;
  // and one row buffer refused while the rest would be served.
  const Heap heaps[] = {{"HEAP_BUDGET_BYTES", 0},
                        {"HEAP_BUDGET_BYTES", 9 * 1024},
                        {"HEAP_BUDGET_BYTES", kStartBytes - 1},
                        {"HEAP_REFUSE_REQUEST", 1},
                        {"HEAP_REFUSE_REQUEST", 10}};
  for (const Heap& heap : heaps) {
    SCOPED_TRACE(std::string(heap.rule) + "=" + std::to_string(heap.value));
    auto run = RunWithHeap(heap, {"--fast", "--io"}, "1:1:x\n0:0:cls\n");
    EXPECT_EQ(run.err, kNotEnoughMemory);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(PortAccesses(run.out).empty()) << testsupport::Visible(run.out);
  }
}

// The budget's own check: a heap that just holds the store and the input buffer runs a feed
// that never shows a row to its end, so the two tests around this one fail for the reason
// they name and not for the preloaded library.
TEST(MemoryTest, HeapForTheStoreAndInputRunsAFeedWithoutShownRows) {
  auto run = RunWithHeap({"HEAP_BUDGET_BYTES", kStartBytes}, {"--fast", "--trace"},
                         "1:1:stored\n0:0:cls\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(SameLines(ExpectedTrace().Init(2).Clear().Text(), run.out));
}

// Fault: the space-padded copy of a shown row is used without checking its allocation, so a
// full heap writes through a null pointer. A failure shows as status 139 (or characters
// written to the panel) instead of "not enough memory" and 255.
TEST(MemoryTest, PaddedCopyThatCannotBeAllocatedEndsTheProgram) {
  auto run = RunWithHeap({"HEAP_BUDGET_BYTES", kStartBytes}, {"--fast", "--trace"},
                         "0:1:screen\n1:1:Hi\n2:1:never\n");
  EXPECT_EQ(run.err, kNotEnoughMemory);
  EXPECT_EQ(run.status, 255);
  for (const auto& latch : Latches(run.out)) {
    EXPECT_NE(latch.kind, 'D') << "a character was written: " << testsupport::Visible(run.out);
  }
}

}  // namespace
}  // namespace lcdtest
