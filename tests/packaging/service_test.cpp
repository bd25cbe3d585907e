// The service's units as systemd reads them, their exposure, and the pipe they give lcdtext:
// status scripts open, write and close it one after another, and lcdtext stays and shows
// every line. A pipe that lcdtext only reads would end it when the first script closes.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "layout.h"
#include "no_rawio.h"
#include "screen.h"
#include "sim_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using packaging::RunTool;
using testsupport::Screen;
using testsupport::Visible;

// The system's own units, as links and files, into `to`. The package tests may install or
// purge a package's units in the same folder meanwhile: a unit that goes while it is copied
// is left out, as it would be a moment later.
void CopySystemUnits(const fs::path& to) {
  const fs::path from = "/usr/lib/systemd/system";
  std::error_code error;
  fs::create_directories(to, error);
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
       it.increment(error)) {
    fs::path target = to / it->path().lexically_relative(from);
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::create_directories(target, ignored);
    else
      fs::copy(it->path(), target,
               fs::copy_options::copy_symlinks | fs::copy_options::skip_existing, ignored);
  }
}

// A root for systemd-analyze: this installation, below its prefix, beside the system's own
// units that it depends on (sockets.target, multi-user.target, ...).
class UnitRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testsupport::FindOnPath("systemd-analyze").empty())
        << "systemd-analyze is not installed (.ci/install-deps installs systemd)";
    ASSERT_FALSE(root_.path().empty());
    testsupport::RunOptions install;
    install.argv = {CMAKE_COMMAND, "--install", BUILD_DIR};
    install.env = {{"DESTDIR", root_.path()}};
    auto installed = testsupport::Run(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    CopySystemUnits(root_.path() + "/usr/lib/systemd/system");
    // The system's programs that the units run (systemd-analyze looks for them in the root).
    fs::create_directories(root_.path() + "/usr/bin");
    fs::create_symlink("usr/bin", root_.path() + "/bin");
    for (const char* program : {"sh", "rm", "ln"})
      fs::copy_file(fs::canonical(std::string("/usr/bin/") + program),
                    root_.path() + "/usr/bin/" + program);
  }

  std::string Unit(const std::string& name) const {
    return std::string(INSTALL_PREFIX) + "/" + SYSTEMD_UNITDIR + "/" + name;
  }

  testsupport::TempDir root_;
};

TEST_F(UnitRoot, VerifiesClean) {
  auto result = RunTool("systemd-analyze",
                        {"verify", "--man=no", "--root=" + root_.path(), Unit("lcdtext.socket"),
                         Unit("lcdtext.service"), Unit("lcdtext-status.service")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
}

// What systemd-analyze security finds exposed in a unit of this installation, and its overall
// exposure level (printed, for the record).
struct Exposure {
  std::set<std::string> exposed;
  double overall = 100;
};

Exposure Analyse(const std::string& root, const std::string& unit) {
  auto result = RunTool("systemd-analyze",
                        {"security", "--offline=yes", "--no-pager", "--root=" + root, unit});
  EXPECT_EQ(result.status, 0) << result.err;
  Exposure exposure;
  std::istringstream lines(result.out);
  const std::string kLevel = "Overall exposure level for " + unit + ": ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("✗ ", 0) == 0) {
      std::string name = line.substr(std::strlen("✗ "));
      exposure.exposed.insert(name.substr(0, name.find(' ')));
    }
    size_t level = line.find(kLevel);
    if (level != std::string::npos)
      exposure.overall = std::stod(line.substr(level + kLevel.size()));
  }
  std::cout << "systemd-analyze security " << unit << ": " << exposure.overall << "\n";
  return exposure;
}

// Each exposure that remains is one that ioperm and the port instructions need: the
// capability itself (so no user namespace and no private /dev, which would take it away)
// and the system calls of the raw I/O group; or one not worth its risk (a root of its own).
TEST_F(UnitRoot, ExposedOnlyWhereThePortsNeedIt) {
  auto [exposed, overall] = Analyse(root_.path(), "lcdtext.service");
  const std::set<std::string> kNeeded = {
      "AmbientCapabilities=",
      "CapabilityBoundingSet=~CAP_SYS_RAWIO",
      "DeviceAllow=",
      "PrivateDevices=",
      "PrivateUsers=",
      "RootDirectory=/RootImage=",
      "SystemCallFilter=~@privileged",
      "SystemCallFilter=~@raw-io",
  };
  EXPECT_EQ(exposed, kNeeded);
  EXPECT_LE(overall, 1.1);
}

// The status feed: what miiprobe's standard requests need (CAP_NET_ADMIN in the machine's own
// user namespace, an IPv4 socket as their handle), what reporting the machine's own network
// needs (its network, netlink for ip), group lcd for the pipe, and the host name as it is
// now; or, as for lcdtext, a root of its own.
TEST_F(UnitRoot, StatusFeedExposedOnlyWhereItsReportNeedsIt) {
  auto [exposed, overall] = Analyse(root_.path(), "lcdtext-status.service");
  const std::set<std::string> kNeeded = {
      "AmbientCapabilities=",
      "CapabilityBoundingSet=~CAP_NET_ADMIN",
      "DeviceAllow=",
      "PrivateNetwork=",
      "PrivateUsers=",
      "ProtectHostname=",
      "RestrictAddressFamilies=~AF_(INET|INET6)",
      "RestrictAddressFamilies=~AF_NETLINK",
      "RootDirectory=/RootImage=",
      "SupplementaryGroups=",
  };
  EXPECT_EQ(exposed, kNeeded);
  EXPECT_LE(overall, 1.5);
}

// lcdtext-sim reading a FIFO the way the service reads its pipe, with writers that come and
// go. The process id lets the test stop it as systemd stops a service.
class FeedPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0620), 0) << std::strerror(errno);
  }

  void TearDown() override {
    if (pid_ > 0 && run_.valid() && StillRunning()) kill(-pid_, SIGKILL);
  }

  // Starts lcdtext-sim with the FIFO, opened with `mode`, as its standard input, on the
  // virtual clock unless `realPace`. pid_ is lcdtext-sim's and its process group's:
  // kill(-pid_, ...) reaches lcdtext as well.
  void Start(int mode, bool realPace = false) {
    std::string fifo = fifo_, pidFile = pidFile_;
    run_ = std::async(std::launch::async, [=] {
      testsupport::RunOptions options = testsupport::SimOptions({"--screen"});
      if (!realPace) options.argv.push_back("--fast");
      options.inChild = [=] {
        setpgid(0, 0);  // lcdtext-sim and lcdtext in a group of their own, as in a service
        testsupport::DropRawIoOrExit();
        std::ofstream(pidFile) << getpid() << "\n";
        int fd = open(fifo.c_str(), mode);  // read-only waits here for the first writer
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
        close(fd);
      };
      return testsupport::Run(options);
    });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pid_ <= 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      std::ifstream(pidFile_) >> pid_;
    }
    ASSERT_GT(pid_, 0);
  }

  // One status script: opens the pipe, writes its lines, waits until they have been read,
  // closes. Fails when nobody opens the pipe for reading within `patience`.
  ::testing::AssertionResult Write(const std::string& lines,
                                   std::chrono::milliseconds patience = 5s) {
    int fd = -1;
    for (auto deadline = std::chrono::steady_clock::now() + patience;
         fd < 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms))
      fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO while nobody reads
    if (fd < 0) return ::testing::AssertionFailure() << "nobody reads the pipe";
    bool written = write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    int unread = 1;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         unread > 0 && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms))
      ioctl(fd, FIONREAD, &unread);
    close(fd);
    if (!written || unread > 0) return ::testing::AssertionFailure() << "lines not read";
    return ::testing::AssertionSuccess();
  }

  bool StillRunning() { return run_.wait_for(500ms) == std::future_status::timeout; }

  testsupport::TempDir dir_;
  std::string fifo_ = dir_.path() + "/feed";
  std::string pidFile_ = dir_.path() + "/pid";
  std::future<testsupport::RunResult> run_;
  pid_t pid_ = 0;
};

// What the service does: the manager opens the pipe read-write and hands that descriptor
// on, so the pipe never lacks a writer.
TEST_F(FeedPipe, ReadWriteDescriptorOutlivesEveryWriter) {
  Start(O_RDWR);
  ASSERT_TRUE(Write("0:1:screen\n1:1:first writer\n"));
  EXPECT_TRUE(StillRunning()) << "lcdtext ended when the first writer closed the pipe";
  ASSERT_TRUE(Write("1:2:second writer\n"));
  EXPECT_TRUE(StillRunning());
  kill(pid_, SIGTERM);  // as systemctl stop does
  auto result = run_.get();
  EXPECT_EQ(result.status, 128 + SIGTERM) << Visible(result.err);
  EXPECT_EQ(Visible(result.out), Visible(Screen("first writer", "second writer")));
}

// Why: a reader that holds no write end sees the end of input as soon as one writer closes.
TEST_F(FeedPipe, ReadOnlyDescriptorEndsWithTheFirstWriter) {
  Start(O_RDONLY);
  ASSERT_TRUE(Write("0:1:screen\n1:1:first writer\n"));
  ASSERT_EQ(run_.wait_for(10s), std::future_status::ready);
  auto result = run_.get();
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(Visible(result.out), Visible(Screen("first writer", "")));
  EXPECT_FALSE(Write("1:2:second writer\n", 500ms));
}

// A killed lcdtext loses at most the line it was showing: it takes from the pipe no more
// than the line it works on, so the lines after it wait there, whole, for the restarted one.
// Read through a stdio buffer, the first read took the whole burst out of the pipe, and the
// pipe was empty after the kill.
TEST_F(FeedPipe, KillWhileALineIsShownLeavesEveryLaterLineInThePipe) {
  // The second line is long: showing it takes lcdtext four seconds, inside which the kill
  // comes however busy the machine.
  const std::string kTaken = "0:1:screen\n1:1:shown at the kill" + std::string(80, '.') + "\n";
  const std::string kLater = "1:2:third line\n2:1:fourth line\n0:2:screen\n2:2:sixth line\n";
  Start(O_RDWR, true);  // so that the kill can come while a row is being written
  // The socket unit's side of the pipe: it holds it open read-write, so it can look at what
  // is left after the kill.
  int socketSide = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(socketSide, 0) << std::strerror(errno);
  std::string burst = kTaken + kLater;
  ASSERT_EQ(write(socketSide, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));

  // Once the second line is out of the pipe, lcdtext shows it: about a hundred cycles of 40 ms.
  int unread = static_cast<int>(burst.size());
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       unread > static_cast<int>(kLater.size()) && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(5ms))
    ioctl(socketSide, FIONREAD, &unread);
  ASSERT_LE(unread, static_cast<int>(kLater.size())) << "lcdtext did not read its second line";
  kill(-pid_, SIGKILL);  // as systemctl kill -s KILL does to the service
  auto result = run_.get();
  EXPECT_EQ(result.status, 128 + SIGKILL) << Visible(result.err);

  std::string left(burst.size(), '\0');
  ssize_t got = read(socketSide, left.data(), left.size());
  left.resize(got > 0 ? static_cast<size_t>(got) : 0);
  close(socketSide);
  EXPECT_EQ(Visible(left), Visible(kLater));
}

}  // namespace
