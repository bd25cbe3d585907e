// vmguest without a virtual machine: the result port's markers as a guest writes them (raw
// or through a cooked tty), the parts' encoding, QEMU's command line, the deadlines and the
// initramfs format. A fault shows as a lost or extra line of output, a wrong part, a guest
// wired wrongly, or a guest killed too early or too late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "deadline.h"
#include "guest.h"
#include "initramfs.h"
#include "monitor.h"
#include "result_stream.h"
#include "run_program.h"
#include "temp_dir.h"

namespace vmguest {
namespace {

TEST(ResultStream, TakesOutputPartsAndStatusBetweenTheMarkers) {
  ResultStream stream;
  // "a\0b\n\xff" in base64, split over two lines and over two reads.
  stream.Take("boot noise\nVMGUEST-BEGIN\nhello\nVMGUEST-PART bytes\nYQBi\nCv8=\nVMGUEST-EN");
  EXPECT_TRUE(stream.begun());
  EXPECT_FALSE(stream.ended());
  stream.Take("D 3\nafter the end\n");
  ASSERT_TRUE(stream.ended());
  EXPECT_EQ(stream.status(), 3);
  EXPECT_EQ(stream.output(), "hello\n");
  ASSERT_EQ(stream.parts().count("bytes"), 1u);
  EXPECT_EQ(stream.parts().at("bytes"), std::string("a\0b\n\xff", 5));
}

TEST(ResultStream, ReadsACookedTtysLineEndsAndLeavesOutTheEchoedReplies) {
  ResultStream stream;
  auto requests = stream.Take(
      "VMGUEST-BEGIN\r\nVMGUEST-REQUEST monitor set_link n0 off\r\nVMGUEST-REPLY \r\nline\r\n");
  EXPECT_EQ(requests, std::vector<std::string>{"monitor set_link n0 off"});
  stream.Take("VMGUEST-END 0\r\n");
  EXPECT_EQ(stream.output(), "line\n");
  EXPECT_EQ(stream.status(), 0);
}

// Fault guarded against: a line said after a part taken into the part, its letters decoded
// as base64 into bytes the guest never sent, and lost from the output.
TEST(ResultStream, APartEndsAtItsEndMarkerAndOutputMayFollow) {
  ResultStream stream;
  stream.Take(
      "VMGUEST-BEGIN\nVMGUEST-PART status\nMAo=\nVMGUEST-PART-END\nwaited 0\n"
      "VMGUEST-END 0\n");
  EXPECT_EQ(stream.parts().at("status"), "0\n");
  EXPECT_EQ(stream.output(), "waited 0\n");
}

TEST(ResultStream, ABeginAgainStartsTheResultAgain) {
  ResultStream stream;
  stream.Take("VMGUEST-BEGIN\nfirst boot\nVMGUEST-BEGIN\nsecond boot\nVMGUEST-END 1\n");
  EXPECT_EQ(stream.output(), "second boot\n");
  EXPECT_EQ(stream.status(), 1);
}

TEST(ResultStream, NothingCountsBeforeTheBegin) {
  ResultStream stream;
  auto requests = stream.Take("VMGUEST-REQUEST x\nVMGUEST-END 0\n");
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(stream.begun());
  EXPECT_FALSE(stream.ended());
}

// Fault guarded against: a guest's root having the host run a program through the monitor
// (migrate "exec:..."), or any command the suites do not use, or set_link with more to it.
TEST(AllowedMonitorCommand, TakesSetLinkOnAnIdOnOrOffAndNothingElse) {
  for (const char* allowed : {"set_link n0 off", "set_link n0 on", "set_link net-1.a_b off"}) {
    EXPECT_TRUE(AllowedMonitorCommand(allowed)) << allowed;
  }
  for (const char* refused : {
           "migrate \"exec:touch /tmp/x\"",
           "migrate exec:sh",
           "quit",
           "system_reset",
           "set_link",
           "set_link n0",
           "set_link n0 off now",
           "set_link n0  off",
           " set_link n0 off",
           "set_link n0 off ",
           "set_link n0 maybe",
           "set_link \"n0\" off",
           "set_link 0n off",
           "set_link n0;quit off",
           "set_link n0\toff",
           "set_link n0 off\rquit",
           "SET_LINK n0 off",
           "",
       }) {
    EXPECT_FALSE(AllowedMonitorCommand(refused)) << refused;
  }
}

TEST(DecodeBase64, DecodesWhatBase64Wrote) {
  EXPECT_EQ(DecodeBase64(""), "");
  EXPECT_EQ(DecodeBase64("aW9wZXJtOiBPcGVyYXRpb24gbm90IHBlcm1pdHRlZAo="),
            "ioperm: Operation not permitted\n");
  EXPECT_EQ(DecodeBase64("YWI="), "ab");
  EXPECT_EQ(DecodeBase64("YWJj\nZA=="), "abcd");
}

bool HasInOrder(const std::vector<std::string>& args, const std::vector<std::string>& run) {
  return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

TEST(QemuArguments, WiresEveryPartOfTheDescription) {
  Guest guest;
  guest.qemu = "qemu-system-i386";
  guest.kernel = "K";
  guest.append = "console=ttyS0";
  guest.drives = {{"disk.img", "raw", "virtio", false, true}, {"case.tar", "raw", "virtio", true}};
  guest.nics = {{"e1000", "n0", ""}, {"rtl8139", "n1", "52:54:00:12:34:56"}};
  guest.parallelPort = true;
  guest.workDir = "/w";
  auto args = QemuArguments(guest, {7, 8}, 9);
  EXPECT_EQ(args.front(), "qemu-system-i386");
  EXPECT_TRUE(HasInOrder(args, {"-accel", "tcg"}));
  EXPECT_TRUE(HasInOrder(args, {"-nodefaults", "-no-reboot"}));
  EXPECT_TRUE(HasInOrder(args, {"-kernel", "K", "-append", "console=ttyS0"}));
  EXPECT_EQ(std::count(args.begin(), args.end(), "-initrd"), 0);
  EXPECT_TRUE(HasInOrder(args, {"-chardev", "socket,id=ttyS0,fd=7", "-serial", "chardev:ttyS0",
                                "-chardev", "socket,id=ttyS1,fd=8", "-serial", "chardev:ttyS1"}));
  EXPECT_TRUE(HasInOrder(
      args, {"-chardev", "socket,id=monitor,fd=9", "-mon", "chardev=monitor,mode=readline"}));
  EXPECT_TRUE(HasInOrder(args, {"-drive", "file=disk.img,format=raw,if=virtio,snapshot=on"}));
  EXPECT_TRUE(HasInOrder(args, {"-drive", "file=case.tar,format=raw,if=virtio,readonly=on"}));
  EXPECT_TRUE(HasInOrder(args, {"-netdev", "hubport,id=n0,hubid=0", "-device", "e1000,netdev=n0"}));
  EXPECT_TRUE(HasInOrder(args, {"-device", "rtl8139,netdev=n1,mac=52:54:00:12:34:56"}));
  EXPECT_TRUE(HasInOrder(args, {"-device", "isa-parallel,chardev=parallel"}));
  EXPECT_TRUE(HasInOrder(args, {"-D", "/w/port.log", "-trace", "parallel_ioport_read", "-trace",
                                "parallel_ioport_write"}));
  EXPECT_TRUE(HasInOrder(args, {"-msg", "timestamp=on"}));
}

// A guest's pace: its boot over the boot expected, from 1 (a machine as fast as expected, or
// faster) to kSlowestPace (beyond which the boot itself fails).
TEST(PaceOf, IsTheBootOverTheExpectedBootWithinItsBounds) {
  Guest guest;
  guest.expectedBootSeconds = 5;
  EXPECT_EQ(PaceOf(guest, 2), 1.0);
  EXPECT_EQ(PaceOf(guest, 5), 1.0);
  EXPECT_EQ(PaceOf(guest, 12.5), 2.5);
  EXPECT_EQ(PaceOf(guest, 39), 7.8);
  EXPECT_EQ(PaceOf(guest, 400), kSlowestPace);
}

// When QEMU is killed. Faults guarded against: the test's deadline counted from QEMU's start
// instead of the begin marker (a slow boot leaves the test too little time), the end marker's
// grace added to a deadline the test has nearly used up (a guest that hangs while it powers
// off holds the suite longer than its test may take), a slow guest's grace not stretched, and
// a limit told in words that are not the one in force. A failure names the case and the
// deadline found, in seconds after QEMU's start.
TEST(Deadline, HasThreeStagesAndNeverGrowsAtTheEnd) {
  struct Case {
    const char* name;
    double beginAt;  // seconds after QEMU's start; < 0: no begin marker
    double pace;
    double endAt;  // < 0: no end marker
    double deadline;
    const char* limit;
  };
  const Case cases[] = {
      {"booting", -1, 0, -1, 40, "no begin within 40 s (5 s expected)"},
      {"begun after a slow boot", 30, 6, -1, 30 + 360,
       "no end within 360 s (60 s at the guest's pace, 6.00)"},
      {"ended early", 10, 1, 12, 12 + 20, "no end within 60 s (60 s at the guest's pace, 1.00)"},
      {"ended early, slowly", 10, 2.5, 12, 12 + 50,
       "no end within 150 s (60 s at the guest's pace, 2.50)"},
      {"ended late", 10, 1, 65, 10 + 60, "no end within 60 s (60 s at the guest's pace, 1.00)"},
      {"ended without a begin", -1, 0, 5, 5 + 20, "no begin within 40 s (5 s expected)"},
  };
  Guest guest;
  guest.expectedBootSeconds = 5;
  guest.testSeconds = 60;
  const Clock::time_point start{};
  auto at = [&](double seconds) {
    return start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deadline deadline(guest, start);
    if (c.beginAt >= 0) deadline.Begin(at(c.beginAt), c.pace);
    if (c.endAt >= 0) deadline.End(at(c.endAt), c.pace);
    EXPECT_EQ(std::chrono::duration<double>(deadline.at() - start).count(), c.deadline);
    EXPECT_FALSE(deadline.PassedAt(at(c.deadline) - std::chrono::milliseconds(1)));
    EXPECT_TRUE(deadline.PassedAt(at(c.deadline)));
    EXPECT_EQ(deadline.limit(), c.limit);
  }
}

TEST(LastLines, KeepsTheTailOfAText) {
  EXPECT_EQ(LastLines("a\nb\nc\n", 2), "b\nc\n");
  EXPECT_EQ(LastLines("a\nb\nc", 2), "b\nc");
  EXPECT_EQ(LastLines("a\n", 5), "a\n");
  EXPECT_EQ(LastLines("", 5), "(nothing)");
}

// One file in the newc format, byte for byte: header, name padded to four, body padded.
TEST(Initramfs, WritesTheFormatTheKernelReads) {
  Initramfs initramfs;
  initramfs.AddFile("/init", "ab", 0755);
  testsupport::TempDir folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string path = folder.path() + "/initramfs";
  ASSERT_TRUE(initramfs.Write(path));
  std::string bytes = testsupport::FileContents(path);
  const std::string expected =
      std::string("070701") + "00000001" + "000081ED" + "00000000" + "00000000" + "00000001" +
      "00000000" + "00000002" + "00000000" + "00000000" + "00000000" + "00000000" + "00000005" +
      "00000000" + std::string("init\0", 5) + std::string("\0", 1) + "ab" + std::string(2, '\0');
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  EXPECT_NE(bytes.find("TRAILER!!!"), std::string::npos);
  EXPECT_EQ(bytes.size() % 4, 0u);
}

}  // namespace
}  // namespace vmguest
