// An appliance: Debian under systemd, with the package of its architecture installed by
// dpkg -i, booted under QEMU with its parallel port traced; this test program's image is
// APPLIANCE_IMAGE (Debian 12 for i386 or Debian 13 for amd64: CMakeLists.txt), and every
// image runs these same cases. Each test is one boot, whose script
// (guest/*.sh) runs once the system is up; what the panel latched comes from the port log,
// replayed into the emulated panel, and is held against lcdtext-sim --fast --trace for the
// lines that reached lcdtext. A fault shows as a unit or a pipe not as shipped, a stray or
// missing latch, a line lost across a restart, or a service that restarts without end.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guest.h"
#include "qemu_trace.h"
#include "replayed_panel.h"
#include "run_program.h"
#include "same_lines.h"
#include "sim_run.h"
#include "trace_lines.h"

namespace appliance {
namespace {

namespace fs = std::filesystem;
using testsupport::Lines;
using testsupport::Visible;

using Latch = testsupport::ReplayedPanel::Latch;  // at the host's wall clock, the port log's and
                                                  // the marks' clock

// The appliance booted: its system and kernel (in `dir`), the package installed there, and
// the QEMU that runs its architecture.
struct Image {
  std::string name;  // the package's architecture, in test names
  std::string description;
  std::string dir;
  std::string deb;
  std::string qemu;
  int cpus;  // the guest's virtual CPUs
};

const Image kImage{APPLIANCE_IMAGE, APPLIANCE_DESCRIPTION, APPLIANCE_DIR,
                   APPLIANCE_DEB,   APPLIANCE_QEMU,        APPLIANCE_CPUS};

void PrintTo(const Image& image, std::ostream* out) { *out << image.description; }

// What one boot of the appliance gave.
struct Boot {
  vmguest::Outcome outcome;
  std::map<std::string, std::string> said;     // the guest's "key value" lines
  std::map<std::string, std::uint64_t> marks;  // "mark NAME" requests, at the host's clock
  testsupport::ReplayedPanel panel;            // the whole boot's port log, replayed

  std::string Said(const std::string& key) const {
    auto found = said.find(key);
    return found == said.end() ? "(not said)" : found->second;
  }
  std::string Part(const std::string& name) const {
    auto found = outcome.parts.find(name);
    return found == outcome.parts.end() ? "" : found->second;
  }
};

std::uint64_t WallMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The case's second disk: a tar of its script (as run.sh), the guest's shared helpers, the
// result protocol's guest side and the case's own files.
std::string MakeCaseDisk(const fs::path& workDir, const std::string& script,
                         const std::map<std::string, std::string>& files, std::string* error) {
  fs::path dir = workDir / "case";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path guestDir = APPLIANCE_GUEST_DIR;
  fs::copy_file(guestDir / script, dir / "run.sh");
  for (const char* helper : {"common.sh", "fifo-unread", "feed-write"})
    fs::copy_file(guestDir / helper, dir / helper);
  fs::copy_file(VMGUEST_GUEST_SCRIPT, dir / "vmguest.sh");
  for (const auto& [name, bytes] : files)
    WriteFile(dir / name, bytes);
  std::string disk = (workDir / "case.tar").string();
  testsupport::RunOptions tar;
  tar.argv = {"/bin/tar", "--create", "--file=" + disk, "--directory=" + dir.string(), "."};
  auto made = testsupport::Run(tar);
  if (made.status != 0) *error = "tar: " + made.err;
  return disk;
}

std::map<std::string, std::string> SaidLines(const std::string& output) {
  std::map<std::string, std::string> said;
  for (const auto& line : Lines(output)) {
    size_t space = line.find(' ');
    said[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return said;
}

// The panel as the port's log so far shows it: "|top row|bottom row|".
std::string PanelSoFar(const std::string& portLog) {
  auto panel = testsupport::ReplayPanel(portlog::ReadQemuTrace(testsupport::FileContents(portLog)));
  return "|" + panel.rows[0] + "|" + panel.rows[1] + "|";
}

// Boots the appliance with a case; the test has failed (and says why) when it did not end.
// With `ethernet`, the guest has an e1000 card (netdev n0, on a hub of its own: no network
// beyond it), named eth0. The guest's requests: "mark NAME" notes the moment in the port log;
// "panel" answers with what the panel shows by then.
Boot RunCase(const Image& image, const std::string& name, const std::string& script,
             const std::map<std::string, std::string>& files = {}, bool ethernet = false) {
  Boot boot;
  fs::path workDir = fs::path(image.dir) / "guests" / name;
  fs::create_directories(workDir);
  std::string error;
  std::string disk = MakeCaseDisk(workDir, script, files, &error);
  EXPECT_EQ(error, "");

  vmguest::Guest guest;
  guest.qemu = image.qemu;
  guest.kernel = image.dir + "/vmlinuz";
  guest.initrd = image.dir + "/initrd.img";
  // The guest keeps time by QEMU's HPET and skips the kernel's check of the PIT's interrupt,
  // as the VM suite's guests do (tests/vm/README.md says why): on a busy host the TSC's rate
  // measured at boot can come out far too low (the i386 image's kernel once found 199 MHz),
  // and a vCPU preempted during the check panics the boot.
  guest.append =
      "root=/dev/vda rw console=ttyS0 panic=-1 systemd.firstboot=off quiet clocksource=hpet "
      "no_timer_check";
  if (ethernet) {
    guest.nics = {{.model = "e1000", .id = "n0", .mac = ""}};
    guest.append += " net.ifnames=0";  // the kernel's name, eth0, as the status feed's default
  }
  guest.memoryMiB = 512;
  guest.cpus = image.cpus;
  guest.drives = {{.file = image.dir + "/appliance.img", .snapshot = true},
                  {.file = disk, .readOnly = true}};
  guest.serialPorts = 2;
  guest.resultPort = 1;
  guest.parallelPort = true;
  // Up and running its case in about 35 s where the suite runs as usual; the cases' deadlines
  // stretch by how much longer the boot took (guest.h).
  guest.expectedBootSeconds = 35;
  guest.testSeconds = 200;
  guest.workDir = workDir.string();
  guest.onRequest = [&boot, &guest](std::string_view request) -> std::string {
    constexpr std::string_view kMark = "mark ";
    if (request == "panel") return PanelSoFar(guest.PortLog());
    if (request.substr(0, kMark.size()) != kMark) return "unknown request";
    boot.marks[std::string(request.substr(kMark.size()))] = WallMicros();
    return "marked";
  };
  boot.outcome = vmguest::Boot(guest);
  EXPECT_TRUE(boot.outcome.ok()) << boot.outcome.failure;
  EXPECT_EQ(boot.outcome.status, 0) << boot.outcome.output;
  boot.said = SaidLines(boot.outcome.output);
  for (const auto& [key, text] : boot.said)
    EXPECT_NE(key, "note") << text;

  boot.panel =
      testsupport::ReplayPanel(portlog::ReadQemuTrace(testsupport::FileContents(guest.PortLog())));
  std::cout << image.description << ", " << name << ": up in " << boot.outcome.bootSeconds
            << " s (pace " << boot.outcome.pace << "), done in " << boot.outcome.seconds << " s, "
            << boot.panel.latches.size() << " latches\n";
  return boot;
}

using testsupport::TraceText;

// What the panel latches when lcdtext reads these lines from its start, as lcdtext-sim has it.
std::string SimulatorLatches(const std::string& lines) {
  auto sim = testsupport::RunSim({"--fast", "--trace"}, lines);
  EXPECT_EQ(sim.status, 0) << sim.err;
  return testsupport::UntimedTrace(sim.out);
}

std::vector<Latch> Between(const std::vector<Latch>& latches, std::uint64_t from,
                           std::uint64_t to) {
  std::vector<Latch> part;
  for (const auto& latch : latches)
    if (latch.wallMicros >= from && latch.wallMicros < to) part.push_back(latch);
  return part;
}

// A file of the package as it ships.
std::string PackagedFile(const Image& image, const std::string& path) {
  testsupport::RunOptions extract;
  extract.argv = {"/bin/sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xO \".$1\"", image.deb,
                  path};
  auto result = testsupport::Run(extract);
  EXPECT_EQ(result.status, 0) << path << ": " << result.err;
  return result.out;
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status.
std::string StatusField(const std::string& status, const std::string& name) {
  for (const auto& line : Lines(status))
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  return "(no " + name + ")";
}

class Appliance : public testing::TestWithParam<Image> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the appliance's image is built as root only";
    ASSERT_TRUE(fs::exists(GetParam().dir + "/appliance.img")) << "no image in " << GetParam().dir;
  }
};

// The overall exposure level in systemd-analyze security's report on a unit, printed.
double ExposureLevel(const std::string& report, const std::string& unit) {
  const std::string kLevel = "Overall exposure level for " + unit + ": ";
  size_t overall = report.find(kLevel);
  EXPECT_NE(overall, std::string::npos) << report;
  if (overall == std::string::npos) return 100;
  std::string score = report.substr(overall + kLevel.size());
  score = score.substr(0, score.find('\n'));
  std::cout << "systemd-analyze security " << unit << " in the appliance: " << score << "\n";
  return std::stod(score);
}

// The status feed, enabled on the booted appliance with an e1000 card: the host name and the
// card's link on the panel, no link once the link is taken away; the process as its unit
// confines it, writing to the pipe that it opened itself as a member of group lcd.
void ExpectTheStatusFeedShowsTheMachine(const Image& image, const Boot& boot) {
  SCOPED_TRACE("status feed");
  EXPECT_EQ(boot.Said("network"), "0") << "eth0's address and link: " << boot.Part("network");
  EXPECT_EQ(boot.Said("status-enable"), "0") << boot.Part("status-enable");
  EXPECT_EQ(boot.Said("status-active"), "active");
  EXPECT_EQ(boot.Part("lcdtext-status.service"),
            PackagedFile(image, "/usr/lib/systemd/system/lcdtext-status.service"));
  EXPECT_EQ(boot.Said("status-output"), "/run/lcdtext.feed");

  // What the panel showed, from the port's log as the guest asked for it: screen 1, then
  // screen 2 with the link, and without it once the monitor had taken it away.
  EXPECT_EQ(boot.Said("shown-host").substr(0, 22), "|appliance           |");
  EXPECT_EQ(boot.Said("shown-link"), "|192.0.2.10          |eth0 link up        |");
  EXPECT_EQ(boot.Said("link-off"), "[]") << "the monitor's answer to set_link";
  EXPECT_EQ(boot.Said("shown-no-link"), "|192.0.2.10          |eth0 no link        |");

  std::string status = boot.Part("status-status");
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
    EXPECT_EQ(StatusField(status, set), "0000000000001000") << set << ": CAP_NET_ADMIN alone";
  EXPECT_EQ(StatusField(status, "NoNewPrivs"), "1");
  EXPECT_EQ(StatusField(status, "Seccomp"), "2");
  std::string uids = StatusField(status, "Uid");
  unsigned uid = static_cast<unsigned>(std::stoul(uids));
  EXPECT_TRUE(uid >= 61184 && uid <= 65519) << "not a dynamic user: " << uids;
  // Its groups: its own (the dynamic user's) and lcd.
  std::istringstream groups(StatusField(status, "Groups"));
  std::set<std::string> supplementary{std::istream_iterator<std::string>(groups), {}};
  std::istringstream gids(StatusField(status, "Gid"));
  std::string gid;
  gids >> gid;
  EXPECT_EQ(supplementary, (std::set<std::string>{gid, boot.Said("lcd-gid")}));

  EXPECT_LE(ExposureLevel(boot.Part("status-security"), "lcdtext-status.service"), 1.5)
      << boot.Part("status-security");
  std::string journal = boot.Part("status-journal");
  for (const char* complaint : {"status-feed", "ignoring", "not supported", "Failed", "denied"})
    EXPECT_EQ(journal.find(complaint), std::string::npos) << journal;
}

// In one boot, everything that leaves the service as it is: the boot's pipe and units, who
// may write, what reaches the panel, and the sandbox; then the status feed, enabled.
TEST_P(Appliance, BootsToTheShippedServiceThatShowsAMembersLinesAndTheStatusFeed) {
  const Image& image = GetParam();
  const std::string kFeed =
      "1:1:Hello appliance\n1:2:" + image.name + ", systemd\n0:1:screen\n2:1:Two\n";
  Boot boot = RunCase(image, "boot", "boot.sh", {{"feed", kFeed}}, true);
  ASSERT_EQ(boot.marks.count("status"), 1u);

  // At boot, the pipe and the service, with the units exactly as the package ships them.
  EXPECT_EQ(boot.Said("socket"), "active");
  EXPECT_EQ(boot.Said("service"), "active");
  EXPECT_EQ(boot.Said("feed"), "root lcd 620 fifo");
  for (const char* unit : {"lcdtext.socket", "lcdtext.service"}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(boot.Said(std::string(unit) + "-dropins"), "");
    EXPECT_EQ(boot.Part(unit), PackagedFile(image, std::string("/usr/lib/systemd/system/") + unit));
  }

  // Nothing but lcdtext reaches the panel: no cycle at all during the boot, before lcdtext's
  // first line (the kernel's parallel-port driver kept off the port), ...
  for (const auto& strobe : boot.panel.strobes) {
    EXPECT_GT(strobe.wallMicros, boot.outcome.beginWallMicros)
        << "E fell during the boot: R/W " << (strobe.lines.RW ? "high (a read)" : "low (a write)")
        << ", RS " << (strobe.lines.RS ? "high" : "low") << ", data lines 0x" << std::hex
        << static_cast<unsigned>(strobe.lines.DB);
  }
  // ... nothing of a user outside group lcd, ...
  EXPECT_EQ(boot.Said("outsider-status"), "2");
  EXPECT_NE(boot.Part("outsider").find("Permission denied"), std::string::npos)
      << boot.Part("outsider");
  // ... and a member's lines exactly as the emulated panel takes them.
  EXPECT_EQ(boot.Said("member-status"), "0");
  EXPECT_TRUE(testsupport::SameLines(
      SimulatorLatches(kFeed), TraceText(Between(boot.panel.latches, 0, boot.marks["status"]))));
  EXPECT_EQ(boot.panel.hardwareErrors, "");

  // The sandbox, as systemd rates it, and as the running process has it.
  EXPECT_LE(ExposureLevel(boot.Part("security"), "lcdtext.service"), 1.1) << boot.Part("security");

  std::string status = boot.Part("status");
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
    EXPECT_EQ(StatusField(status, set), "0000000000020000") << set << ": CAP_SYS_RAWIO alone";
  EXPECT_EQ(StatusField(status, "NoNewPrivs"), "1");
  EXPECT_EQ(StatusField(status, "Seccomp"), "2");
  unsigned uid = static_cast<unsigned>(std::stoul(StatusField(status, "Uid")));
  EXPECT_TRUE(uid >= 61184 && uid <= 65519) << "not a dynamic user: " << uid;
  std::string net = boot.Part("net");
  EXPECT_EQ(Lines(net).size(), 3u) << "interfaces beside lo:\n" << net;
  EXPECT_NE(net.find(" lo:"), std::string::npos) << net;
  bool rootReadOnly = false;
  for (const auto& line : Lines(boot.Part("mounts"))) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options;
    fields >> id >> parent >> device >> root >> mountPoint >> options;
    if (mountPoint == "/") rootReadOnly = options.rfind("ro", 0) == 0;
  }
  EXPECT_TRUE(rootReadOnly) << boot.Part("mounts");
  std::string journal = boot.Part("journal");
  for (const char* complaint : {"ignoring", "not supported", "Failed to"})
    EXPECT_EQ(journal.find(complaint), std::string::npos) << journal;

  ExpectTheStatusFeedShowsTheMachine(image, boot);
}

// lcdtext killed while the lines of a burst wait in the pipe loses at most the line it was
// on; the restarted one reads the rest whole, and shows them once screens are chosen. The
// package installed over itself, as an upgrade, restarts the service and keeps the pipe: a
// writer that holds the pipe across it sees no error, and its last lines reach the new one.
TEST_P(Appliance, KilledServiceGetsEveryLineItHadNotBegunAndAnUpgradeKeepsThePipe) {
  // Screen 1 is shown when the burst comes, and its long line keeps lcdtext on the panel for
  // four seconds while the others wait: the guest stops lcdtext there, and kills it.
  const std::string kBefore = "0:1:screen\n";
  const std::string kBurst = "1:1:screen one " + std::string(85, '.') +
                             "\n2:1:screen two\n3:1:screen three\n"
                             "4:1:screen four\n5:1:screen five\n6:1:screen six\n";
  const std::string kScreens =
      "0:1:screen\n0:2:screen\n0:3:screen\n0:4:screen\n0:5:screen\n0:6:screen\n";
  Boot boot = RunCase(GetParam(), "restart", "restart.sh",
                      {{"before", kBefore},
                       {"burst", kBurst},
                       {"screens", kScreens},
                       {"lcdtext.deb", testsupport::FileContents(GetParam().deb)}});
  ASSERT_EQ(boot.marks.count("kill"), 1u);
  ASSERT_EQ(boot.marks.count("upgrade"), 1u);
  EXPECT_EQ(boot.Said("restarts"), "1");

  // In the middle of the burst: lcdtext had taken a line of it, and some were still waiting.
  size_t left = std::stoul(boot.Said("left"));
  ASSERT_GT(left, 0u) << "nothing of the burst was left in the pipe at the kill: lcdtext took more "
                         "than the line it showed, or the kill came after the whole burst";
  ASSERT_LT(left, kBurst.size() - kBurst.find('\n')) << "the kill came before the burst";
  std::string taken = kBurst.substr(0, kBurst.size() - left);
  std::string notBegun = kBurst.substr(kBurst.size() - left);
  EXPECT_EQ(taken.back(), '\n') << "the kill came while lcdtext read a line: " << Visible(notBegun);

  // The killed lcdtext latched what the lines it took make the panel latch: all of them, the
  // last one perhaps cut short by the kill.
  auto killed = TraceText(Between(boot.panel.latches, 0, boot.marks["kill"]));
  EXPECT_EQ(SimulatorLatches(kBefore + taken).substr(0, killed.size()), killed);
  std::string beforeLast = taken.substr(0, taken.rfind('\n', taken.size() - 2) + 1);
  std::string shownWhole = SimulatorLatches(kBefore + beforeLast);
  EXPECT_EQ(killed.substr(0, shownWhole.size()), shownWhole) << "a line before the last was cut";

  // The restarted one started as at boot and got every line the killed one had not begun.
  auto restarted = Between(boot.panel.latches, boot.marks["kill"], boot.marks["upgrade"]);
  EXPECT_TRUE(testsupport::SameLines(SimulatorLatches(notBegun + kScreens), TraceText(restarted)));
  std::cout << "killed after " << std::count(taken.begin(), taken.end(), '\n')
            << " lines of the burst; the restarted lcdtext got " << Visible(notBegun) << "\n";

  // The upgrade.
  EXPECT_EQ(boot.Said("upgrade-status"), "install ok installed") << boot.Part("upgrade");
  EXPECT_EQ(boot.Said("socket-kept"), "yes") << boot.Part("journal");
  EXPECT_EQ(boot.Said("service-restarted"), "yes") << boot.Part("journal");
  EXPECT_EQ(boot.Said("writer"), "0") << "the writer ended by an error, or a signal";
  EXPECT_EQ(boot.Part("writer-errors"), "");
  // The new lcdtext stored every line the writer wrote after the restart; the last one shows
  // screen 5, with the writer's last line for each row.
  const std::string lines = boot.Said("writer-lines");
  EXPECT_EQ(boot.panel.rows[0],
            "line " + lines + std::string(15 - std::min<size_t>(lines.size(), 15), ' '));
  EXPECT_EQ(boot.panel.rows[1], "after the upgrade   ");
  EXPECT_EQ(boot.panel.hardwareErrors, "");
  std::cout << "the writer wrote " << lines << " lines across the upgrade; the panel: |"
            << boot.panel.rows[0] << "|" << boot.panel.rows[1] << "|\n";
}

// How often a text occurs in another.
size_t Count(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++found;
  return found;
}

// Without port access every start fails at its first line; after five failed starts within a
// minute the service gives up and shows as failed, the reason in the journal, and the socket
// fails with it. While it is down, a writer is told so at once, root as well, instead of
// writing into a file that nobody reads. Once the cause is mended, reset-failed and a start of
// both units bring the panel back, even over a plain file that a root writer left at the path.
TEST_P(Appliance, WithoutPortAccessTheServiceFailsAfterFiveStartsAndComesBackOnceMended) {
  std::string lines;
  for (int i = 1; i <= 7; ++i)
    lines += "1:1:try " + std::to_string(i) + "\n";
  const std::string kBack = "0:1:screen\n1:1:back again\n";
  Boot boot = RunCase(GetParam(), "outage", "outage.sh", {{"lines", lines}, {"back", kBack}});

  // The outage, and how it shows.
  EXPECT_EQ(boot.Said("state"), "failed");
  EXPECT_EQ(boot.Said("socket"), "failed");
  EXPECT_EQ(boot.Said("socket-result"), "service-start-limit-hit");
  std::string journal = boot.Part("journal");
  // From the stop before the drop-in's first start on, to the start limit.
  const std::string kGaveUp = "lcdtext.service: Start request repeated too quickly.";
  size_t from = journal.find("Stopping lcdtext.service");
  size_t gaveUp = journal.find(kGaveUp);
  ASSERT_TRUE(from != std::string::npos && gaveUp != std::string::npos && from < gaveUp) << journal;
  std::string outage = journal.substr(from, gaveUp - from);
  EXPECT_EQ(Count(outage, "ioperm: Operation not permitted"), 5u) << journal;
  EXPECT_EQ(Count(outage, "Started lcdtext.service"), 5u) << journal;
  std::string status = boot.Part("status");
  EXPECT_NE(status.find("Active: failed (Result: service-start-limit-hit)"), std::string::npos)
      << status;
  EXPECT_NE(status.find("Active: failed (Result: exit-code)"), std::string::npos) << status;
  std::cout << "systemctl status during the outage:\n" << status;

  // Writers during the outage: refused at once, and nothing made at the path.
  EXPECT_EQ(boot.Said("outage-feed"),
            "root root symbolic link -> lcdtext.socket is not running/see systemctl status "
            "lcdtext.socket");
  for (const char* writer : {"root-writer", "member-writer"}) {
    SCOPED_TRACE(writer);
    EXPECT_EQ(boot.Said(writer), "2");
    EXPECT_NE(boot.Part(writer).find("cannot create /run/lcdtext.feed: Directory nonexistent"),
              std::string::npos)
        << boot.Part(writer);
  }
  EXPECT_EQ(boot.Said("outage-feed-after"), "symbolic link");
  EXPECT_EQ(boot.Said("still"), "failed");

  // Back: over a plain file of root's, the pipe as at boot, and a member's lines, and only
  // those, on the panel.
  EXPECT_EQ(boot.Said("file-feed"), "root root regular file");
  EXPECT_EQ(boot.Said("start"), "0") << boot.Part("start");
  EXPECT_EQ(boot.Said("back"), "active active");
  EXPECT_EQ(boot.Said("feed"), "root lcd 620 fifo");
  EXPECT_EQ(Count(journal.substr(gaveUp), "ioperm"), 0u) << journal;
  ASSERT_EQ(boot.marks.count("back"), 1u);
  EXPECT_TRUE(Between(boot.panel.latches, 0, boot.marks["back"]).empty())
      << TraceText(boot.panel.latches);
  EXPECT_TRUE(testsupport::SameLines(SimulatorLatches(kBack), TraceText(boot.panel.latches)));
  EXPECT_EQ(boot.panel.hardwareErrors, "");
  std::cout << "service: result " << boot.Said("result") << ", restarts counted by systemd "
            << boot.Said("restarts") << "\n";
}

// Purged with systemd running, the package stops its units and leaves none of its
// files; installed again, the pipe and the service come back and show a member's lines.
TEST_P(Appliance, PurgeLeavesNothingAndInstallingAgainWorks) {
  const std::string kFeed = "0:1:screen\n1:1:installed again\n";
  Boot boot =
      RunCase(GetParam(), "package", "package.sh",
              {{"feed", kFeed}, {"lcdtext.deb", testsupport::FileContents(GetParam().deb)}});
  EXPECT_NE(boot.Said("purge-status").find("no packages found matching lcdtext"), std::string::npos)
      << boot.Part("purge");
  EXPECT_EQ(boot.Said("after-purge"), "inactive inactive");
  EXPECT_EQ(boot.Part("left"), "") << "left after the purge";
  EXPECT_EQ(boot.Said("install-status"), "install ok installed") << boot.Part("install");
  EXPECT_EQ(boot.Said("after-install"), "active active");
  EXPECT_EQ(boot.Said("feed"), "root lcd 620 fifo");
  ASSERT_EQ(boot.marks.count("installed"), 1u);
  EXPECT_TRUE(boot.panel.latches.empty() ||
              boot.panel.latches.front().wallMicros > boot.marks["installed"]);
  EXPECT_TRUE(testsupport::SameLines(SimulatorLatches(kFeed), TraceText(boot.panel.latches)));
}

INSTANTIATE_TEST_SUITE_P(Image, Appliance, testing::Values(kImage),
                         [](const testing::TestParamInfo<Image>& test) { return test.param.name; });

}  // namespace
}  // namespace appliance
