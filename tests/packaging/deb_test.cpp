// The Debian packages that the presets `package` (amd64) and `package-i386` make: their control
// fields and dependencies, the machine their programs are for, their files in their Debian
// places, lintian's verdict, and (where a test may install packages) dpkg -i, the installed
// programs, and dpkg --purge.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "screen.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using packaging::ExpectedFiles;
using packaging::InstalledLayout;
using packaging::PackageName;
using packaging::Part;
using packaging::RunSimAt;
using packaging::RunTool;
using testsupport::Screen;
using testsupport::Visible;

// The packages: the appliance's (lcdtext) and the simulator's (lcdtext-sim), each for the
// machine's architecture (amd64, preset `package`) and the target's (i386, preset
// `package-i386`), each architecture from its own build tree.
struct Package {
  const char* name;  // in test names
  Part part;
  std::string buildDir;
  std::string architecture;  // Debian's name
  std::string machine;       // readelf's name for what its programs run on
};

const Package kPackages[] = {
    {"lcdtext_amd64", Part::kAppliance, PACKAGE_BUILD_DIR, "amd64",
     "Advanced Micro Devices X86-64"},
    {"lcdtext_sim_amd64", Part::kSim, PACKAGE_BUILD_DIR, "amd64", "Advanced Micro Devices X86-64"},
    {"lcdtext_i386", Part::kAppliance, PACKAGE_I386_BUILD_DIR, "i386", "Intel 80386"},
    {"lcdtext_sim_i386", Part::kSim, PACKAGE_I386_BUILD_DIR, "i386", "Intel 80386"},
};

// In test names and messages.
void PrintTo(const Package& package, std::ostream* out) { *out << package.name; }

// The emulator's private library folder, under the package architecture's multiarch folder.
std::string MultiarchLibdir(const std::string& architecture) {
  std::string multiarch =
      RunTool("dpkg-architecture", {"-a" + architecture, "-qDEB_HOST_MULTIARCH"}).out;
  return "lib/" + multiarch.substr(0, multiarch.find('\n')) + "/lcdtext-sim";
}

// The package of this part made in the package's build tree, for its architecture.
std::string DebFile(const Package& package, Part part) {
  return package.buildDir + "/" + PackageName(part) + "_" PACKAGE_VERSION "_" +
         package.architecture + ".deb";
}

class Deb : public ::testing::TestWithParam<Package> {
 protected:
  void SetUp() override {
    deb_ = DebFile(GetParam(), GetParam().part);
    ASSERT_TRUE(fs::exists(deb_)) << "no " << deb_;
  }

  std::string Field(const std::string& name) {
    auto result = RunTool("dpkg-deb", {"--field", deb_, name});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out.substr(0, result.out.find_last_not_of('\n') + 1);
  }

  // The package's programs and libraries, as packaged paths.
  std::vector<std::string> ElfFiles() const {
    if (GetParam().part == Part::kAppliance) return {"/usr/sbin/lcdtext", "/usr/sbin/miiprobe"};
    std::string libdir = "/usr/" + MultiarchLibdir(GetParam().architecture);
    return {"/usr/bin/lcdtext-sim", libdir + "/libpanelemu.so", libdir + "/lcdtext"};
  }

  std::string deb_;
};

TEST_P(Deb, ControlFieldsNameThePackageItsSourceAndItsMaintainer) {
  const bool appliance = GetParam().part == Part::kAppliance;
  const std::map<std::string, std::string> kFields = {
      {"Package", PackageName(GetParam().part)},
      {"Source", "lcdtext"},
      {"Version", PACKAGE_VERSION},
      {"Architecture", GetParam().architecture},
      {"Section", appliance ? "admin" : "electronics"},
      {"Priority", "optional"},
      {"Maintainer", PACKAGE_MAINTAINER},
      // The status feed shows the interface's address through ip, and no address without it.
      {"Recommends", appliance ? "iproute2" : ""},
  };
  for (const auto& [name, value] : kFields)
    EXPECT_EQ(Field(name), value) << name;
}

// Everything in a package needs the C library alone, the simulator and its library too; its
// dependencies are what dpkg-shlibdeps computes from them.
TEST_P(Deb, DependsOnTheCLibraryAlone) {
  std::set<std::string> names;
  std::string depends = Field("Depends");
  std::istringstream entries(depends);
  for (std::string entry; std::getline(entries, entry, ',');) {
    entry = entry.substr(entry.find_first_not_of(' '));
    EXPECT_NE(entry.find(" (>= "), std::string::npos) << entry;
    names.insert(entry.substr(0, entry.find(' ')));
  }
  EXPECT_TRUE(names.count("libc6")) << depends;
  for (const std::string& name : names)
    EXPECT_EQ(name, "libc6") << depends;

  testsupport::TempDir unpacked;
  ASSERT_EQ(RunTool("dpkg-deb", {"--extract", deb_, unpacked.path()}).status, 0);
  for (const std::string& file : ElfFiles()) {
    SCOPED_TRACE(file);
    auto dynamic = RunTool("readelf", {"--dynamic", unpacked.path() + file});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    std::set<std::string> needed;
    std::istringstream lines(dynamic.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("(NEEDED)") == std::string::npos) continue;
      size_t open = line.find('[');
      needed.insert(line.substr(open + 1, line.find(']') - open - 1));
    }
    EXPECT_TRUE(needed.count("libc.so.6"));
    needed.erase("libc.so.6");
    for (const char* loader : {"ld-linux-x86-64.so.2", "ld-linux.so.2"}) {
      needed.erase(loader);  // the dynamic loader, part of the C library's package
    }
    EXPECT_TRUE(needed.empty()) << "needs more than the C library: " << *needed.begin();
  }
}

// The oldest C library the packages are for: Debian 12's, 2.36, the last Debian with a 32-bit
// appliance, and still on workstations.
constexpr int kOldestGlibcMinor = 36;

// The minor number of each "GLIBC_2.N" in the text, with N the first number after "2.".
std::vector<int> GlibcMinors(const std::string& text) {
  std::vector<int> minors;
  const std::string kPrefix = "GLIBC_2.";
  for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at + 1)) {
    size_t digits = at + kPrefix.size();
    if (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
      minors.push_back(std::stoi(text.substr(digits)));
  }
  return minors;
}

// Built on a later Debian, a package must still install and run on Debian 12: its dependency
// on libc6 asks for no later version, and none of its programs and libraries needs a symbol
// that only a later C library has. A failure names the symbols, such as glibc 2.38's
// __isoc23_strtol, which its headers put in place of strtol where _GNU_SOURCE is defined.
TEST_P(Deb, NeedsNothingNewerThanTheCLibraryOfDebian12) {
  std::string depends = Field("Depends");
  std::vector<int> required = GlibcMinors("GLIBC_" + depends.substr(depends.find("(>= ") + 4));
  ASSERT_FALSE(required.empty()) << depends;
  EXPECT_LE(required.front(), kOldestGlibcMinor) << depends;

  testsupport::TempDir unpacked;
  ASSERT_EQ(RunTool("dpkg-deb", {"--extract", deb_, unpacked.path()}).status, 0);
  for (const std::string& file : ElfFiles()) {
    SCOPED_TRACE(file);
    auto symbols = RunTool("objdump", {"--dynamic-syms", unpacked.path() + file});
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    std::string newer;
    std::istringstream lines(symbols.out);
    for (std::string line; std::getline(lines, line);) {
      for (int minor : GlibcMinors(line))
        if (minor > kOldestGlibcMinor) newer += "  " + line + "\n";
    }
    EXPECT_EQ(newer, "") << "symbols of a C library newer than 2." << kOldestGlibcMinor;
  }
}

// An i386 package whose programs were built without -m32 would install and fail to run.
TEST_P(Deb, HoldsProgramsForItsArchitecture) {
  testsupport::TempDir unpacked;
  ASSERT_EQ(RunTool("dpkg-deb", {"--extract", deb_, unpacked.path()}).status, 0);
  for (const std::string& file : ElfFiles()) {
    SCOPED_TRACE(file);
    auto header = RunTool("readelf", {"--file-header", unpacked.path() + file});
    ASSERT_EQ(header.status, 0) << header.err;
    size_t machine = header.out.find("Machine:");
    ASSERT_NE(machine, std::string::npos) << header.out;
    std::string name = header.out.substr(machine + std::strlen("Machine:"));
    name = name.substr(name.find_first_not_of(' '));
    EXPECT_EQ(name.substr(0, name.find('\n')), GetParam().machine);
  }
}

// The appliance's package alone has units, the modprobe file and group lcd's file: the
// simulator's installs nothing that changes how the machine runs.
TEST_P(Deb, PutsEveryFileInItsDebianPlace) {
  auto listing = RunTool("dpkg-deb", {"--contents", deb_});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    EXPECT_NE(line.find(" root/root "), std::string::npos);
    if (line[0] == 'd') continue;
    std::string path = line.substr(line.find("./") + 1);
    EXPECT_EQ(line.substr(0, 10), packaging::Executable(path) ? "-rwxr-xr-x" : "-rw-r--r--");
    files.insert(path);
  }
  EXPECT_EQ(files, ExpectedFiles(InstalledLayout("/usr", MultiarchLibdir(GetParam().architecture)),
                                 GetParam().part, true));
}

TEST_P(Deb, LintianFindsNoErrorsOrWarnings) {
  // lintian leaves files of its own in the temporary folder (mldbm-elf-*): it gets the test's.
  testsupport::TempDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  auto result = RunTool("lintian", {"--allow-root", "--fail-on", "error,warning", deb_}, "",
                        {{"TMPDIR", scratch.path()}});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
}

// An appliance's vendor names itself once, in the cache variable, for both packages: their
// Maintainer field and the changelog's signature.
TEST(Maintainer, ComesFromOneCacheVariable) {
  const std::string kVendor = "Example Appliances <packages@appliances.example>";
  testsupport::TempDir tree;
  testsupport::RunOptions configure;
  configure.argv = {CMAKE_COMMAND, "-S", SOURCE_DIR,  "--preset",
                    "package",     "-B", tree.path(), "-DLCDTEXT_MAINTAINER=" + kVendor};
  configure.timeoutSeconds = 120;
  auto configured = testsupport::Run(configure);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  std::string cpack = testsupport::FileContents(tree.path() + "/CPackConfig.cmake");
  EXPECT_NE(cpack.find("set(CPACK_DEBIAN_PACKAGE_MAINTAINER \"" + kVendor + "\")"),
            std::string::npos);
  EXPECT_EQ(cpack.find("maintainers@lcdtext.example"), std::string::npos);
  std::string changelog = testsupport::FileContents(tree.path() + "/packaging/changelog");
  EXPECT_NE(changelog.find("\n -- " + kVendor + "  "), std::string::npos) << changelog;
}

// Holds dpkg's front-end lock, as apt does, for as long as it lives: it waits while another
// dpkg or apt (of another engineer's test run, say) changes the machine's packages, and then
// keeps them from changing lcdtext's package under the test.
class DpkgLock {
 public:
  DpkgLock() : fd_(open("/var/lib/dpkg/lock-frontend", O_RDWR | O_CREAT | O_CLOEXEC, 0640)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (fd_ >= 0 && fcntl(fd_, F_SETLKW, &whole) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~DpkgLock() {
    if (fd_ >= 0) close(fd_);
  }
  DpkgLock(const DpkgLock&) = delete;
  DpkgLock& operator=(const DpkgLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// dpkg with the front-end lock already held: it takes only the database's own lock.
testsupport::RunResult Dpkg(std::vector<std::string> arguments) {
  testsupport::RunOptions options;
  options.argv = {testsupport::FindOnPath("dpkg")};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.env = {{"DPKG_FRONTEND_LOCKED", "1"}};
  options.stdinPath = "/dev/null";
  options.timeoutSeconds = 300;
  return testsupport::Run(options);
}

// Every folder, file and link below the places a package or its scripts may change, with
// its kind: the package's own folders, the systemd units' enablement (in /etc and dpkg's
// helper's state), the group files, dpkg's records of the package and the pipe's path.
std::map<std::string, fs::file_type> MachineState() {
  const std::vector<std::string> kWatched = {"/usr/bin",
                                             "/usr/sbin",
                                             "/usr/libexec",
                                             "/usr/lib/systemd",
                                             "/usr/lib/sysusers.d",
                                             "/usr/lib/modprobe.d",
                                             "/usr/lib/x86_64-linux-gnu",
                                             "/usr/lib/i386-linux-gnu",
                                             "/usr/share/doc",
                                             "/usr/share/man",
                                             "/usr/share/lintian",
                                             "/etc",
                                             "/var/lib/systemd",
                                             "/var/lib/dpkg/info"};
  std::map<std::string, fs::file_type> state;
  std::error_code error;
  for (const std::string& root : kWatched) {
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
      state[it->path().string()] = it->symlink_status().type();
  }
  auto feed = fs::symlink_status("/run/lcdtext.feed", error);
  if (fs::exists(feed)) state["/run/lcdtext.feed"] = feed.type();
  return state;
}

// What one state holds and the other does not, a path a line.
std::string Missing(const std::map<std::string, fs::file_type>& from,
                    const std::map<std::string, fs::file_type>& in) {
  std::string text;
  for (const auto& [path, type] : from) {
    auto found = in.find(path);
    if (found == in.end() || found->second != type) text += "  " + path + "\n";
  }
  return text;
}

bool GroupExists(const std::string& name) { return RunTool("getent", {"group", name}).status == 0; }

// dpkg -i changes the machine: it runs wherever it can, as root, but never where systemd runs
// as PID 1, since it would start the service there on the real ports, and never over a
// package of lcdtext that is installed on the machine for real. The i386 packages install
// here as on any amd64 system with the i386 architecture added: on the i386 C library. The
// purge afterwards, and the removal of group lcd where the test made it, leave the machine
// as it was.
class InstalledDeb : public Deb {
 protected:
  // The packages the test installs, in one call of dpkg: its own, unless it says otherwise.
  virtual std::vector<Part> Parts() const { return {GetParam().part}; }

  void SetUp() override {
    Deb::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
    if (fs::exists("/run/systemd/system"))
      GTEST_SKIP() << "systemd runs as PID 1 here and would start the service on the real ports";
    lock_ = std::make_unique<DpkgLock>();
    ASSERT_TRUE(lock_->held()) << "/var/lib/dpkg/lock-frontend: " << std::strerror(errno);
    for (Part part : packaging::kParts) {
      if (RunTool("dpkg-query", {"--show", PackageName(part)}).status == 0)
        GTEST_SKIP() << PackageName(part)
                     << " is installed on this machine already; it is left alone";
    }
    groupBefore_ = GroupExists("lcd");
    before_ = MachineState();
    std::vector<std::string> install = {"--install"};
    for (Part part : Parts())
      install.push_back(DebFile(GetParam(), part));
    auto installed = Dpkg(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    installed_ = true;
  }
  void TearDown() override {
    if (!installed_) return;
    std::vector<std::string> packages = {"--purge"};
    for (Part part : Parts())
      packages.push_back(PackageName(part));
    auto purge = Dpkg(packages);
    EXPECT_EQ(purge.status, 0) << purge.out << purge.err;
    // A system group stays when its package goes, as Debian's packages leave them: the test,
    // which made it, removes it.
    if (!groupBefore_ && GroupExists("lcd")) {
      auto removed = RunTool("groupdel", {"lcd"});
      EXPECT_EQ(removed.status, 0) << removed.err;
    }
    EXPECT_EQ(GroupExists("lcd"), groupBefore_);
    auto after = MachineState();
    EXPECT_EQ(Missing(after, before_), "") << "left on the machine";
    EXPECT_EQ(Missing(before_, after), "") << "gone from the machine";
  }

  std::unique_ptr<DpkgLock> lock_;  // released after the purge
  bool installed_ = false;
  bool groupBefore_ = false;
  std::map<std::string, fs::file_type> before_;
};

// Where man finds the page of this name on the machine, "" when it finds none.
std::string ManPath(const std::string& name) {
  auto found = RunTool("man", {"-w", name});
  return found.status == 0 ? found.out : "";
}

// The simulator's package runs lcdtext with no lcdtext in /usr/sbin (its own copy), and
// adds nothing outside its own files: no unit, no group, no modprobe file.
using InstalledSimulator = InstalledDeb;

// Fault guarded against: with only the simulator's package, the feed it runs is described
// nowhere man looks (lcdtext(8) is the appliance's). A failure shows what man found.
TEST_P(InstalledSimulator, DescribesTheFeedInAPageManFinds) {
  EXPECT_EQ(ManPath("lcdtext-feed"), "/usr/share/man/man5/lcdtext-feed.5.gz\n");
  auto page = RunTool("man", {"-P", "cat", "lcdtext-feed"});
  EXPECT_EQ(page.status, 0) << page.err;
  for (const char* words : {"screen:row:text", "0:N:lock", "Locks the panel on screen N"})
    EXPECT_NE(testsupport::Words(page.out).find(words), std::string::npos) << words << " not in:\n"
                                                                           << page.out;
}

TEST_P(InstalledSimulator, RunsItsOwnLcdtextAndChangesNothingElse) {
  EXPECT_FALSE(fs::exists("/usr/sbin/lcdtext"));
  auto sim = RunSimAt("/usr/bin/lcdtext-sim", {"--fast", "--screen"},
                      "1:1:from the package\n0:1:screen\n");
  EXPECT_EQ(sim.status, 0) << Visible(sim.err);
  EXPECT_EQ(Visible(sim.out), Visible(Screen("from the package", "")));
  EXPECT_EQ(GroupExists("lcd"), groupBefore_);
  for (const auto& [path, type] : MachineState())
    EXPECT_TRUE(before_.count(path) || path.find("lcdtext-sim") != std::string::npos ||
                path == "/usr/share/man/man5/lcdtext-feed.5.gz" ||
                path.rfind("/var/lib/dpkg/info/", 0) == 0)
        << path << ": the simulator's package put it outside its own files";
}

// The appliance's package: its programs run from their places; started at boot, both units
// enabled and the status feed not; the pipe's group exists for the socket unit to use. An
// upgrade (the package installed over itself) keeps the administrator's choice: the status
// feed stays enabled where it was enabled, and off where it was not.
using InstalledAppliance = InstalledDeb;

TEST_P(InstalledAppliance, RunsEnablesThePipeAndServiceButNotTheStatusFeedAndUpgradesKeepThat) {
  testsupport::RunOptions probe;
  probe.argv = {"/usr/sbin/miiprobe", "nosuchif0"};
  auto result = testsupport::Run(probe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "SIOCGMIIPHY on nosuchif0 failed: No such device\n");
  // The status feed's script is there to run: one round, on the loopback interface.
  testsupport::RunOptions feed;
  feed.argv = {"/usr/libexec/lcdtext/status-feed"};
  feed.env = {{"ROUNDS", "1"}, {"INTERVAL", "0"}, {"IFACE", "lo"}};
  auto fed = testsupport::Run(feed);
  EXPECT_EQ(fed.status, 0) << fed.err;
  EXPECT_NE(fed.out.find("\n2:2:lo "), std::string::npos) << fed.out;

  const std::string kService = "/etc/systemd/system/multi-user.target.wants/lcdtext.service";
  const std::string kSocket = "/etc/systemd/system/sockets.target.wants/lcdtext.socket";
  const std::string kStatus = "/etc/systemd/system/lcdtext.socket.wants/lcdtext-status.service";
  EXPECT_TRUE(fs::is_symlink(kService));
  EXPECT_TRUE(fs::is_symlink(kSocket));
  EXPECT_FALSE(fs::exists(fs::symlink_status(kStatus)));
  EXPECT_TRUE(GroupExists("lcd"));
  auto verify = RunTool("systemd-analyze", {"verify", "--man=no", "lcdtext.socket",
                                            "lcdtext.service", "lcdtext-status.service"});
  EXPECT_EQ(verify.status, 0);
  EXPECT_EQ(verify.out + verify.err, "");

  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "status feed enabled, then upgraded" : "disabled, then upgraded");
    auto chosen = RunTool("systemctl", {enabled ? "enable" : "disable", "lcdtext-status.service"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    ASSERT_EQ(fs::is_symlink(kStatus), enabled);
    auto upgrade = Dpkg({"--install", deb_});
    ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    EXPECT_EQ(fs::is_symlink(kStatus), enabled);
    EXPECT_TRUE(fs::is_symlink(kService));
    EXPECT_TRUE(fs::is_symlink(kSocket));
  }
}

// Both packages of one architecture, as on a machine that has the panel and is also where
// feeds are tried: dpkg refuses a package that holds a file another package has, so they share
// none; each describes the feed, lcdtext(8) and lcdtext-feed(5), and man finds both.
class InstalledSideBySide : public InstalledDeb {
 protected:
  std::vector<Part> Parts() const override { return {Part::kAppliance, Part::kSim}; }
};

TEST_P(InstalledSideBySide, BothInstallAndManFindsEachOnesDescriptionOfTheFeed) {
  for (Part part : packaging::kParts) {
    auto status = RunTool("dpkg-query", {"--show", "--showformat=${Status}", PackageName(part)});
    EXPECT_EQ(status.out, "install ok installed") << PackageName(part);
  }
  EXPECT_EQ(ManPath("lcdtext"), "/usr/share/man/man8/lcdtext.8.gz\n");
  EXPECT_EQ(ManPath("lcdtext-feed"), "/usr/share/man/man5/lcdtext-feed.5.gz\n");
  auto sim =
      RunSimAt("/usr/bin/lcdtext-sim", {"--fast", "--screen"}, "1:1:side by side\n0:1:screen\n");
  EXPECT_EQ(sim.status, 0) << Visible(sim.err);
  EXPECT_EQ(Visible(sim.out), Visible(Screen("side by side", "")));
}

std::string TestName(const ::testing::TestParamInfo<Package>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Packages, Deb, ::testing::ValuesIn(kPackages), TestName);
INSTANTIATE_TEST_SUITE_P(Packages, InstalledAppliance,
                         ::testing::Values(kPackages[0], kPackages[2]), TestName);
INSTANTIATE_TEST_SUITE_P(Packages, InstalledSimulator,
                         ::testing::Values(kPackages[1], kPackages[3]), TestName);
INSTANTIATE_TEST_SUITE_P(Packages, InstalledSideBySide,
                         ::testing::Values(kPackages[0], kPackages[2]), TestName);

}  // namespace
