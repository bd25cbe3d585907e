// The Debian packages that the presets `package` (amd64) and `package-i386` make: their control
// fields and dependencies, the machine their programs are for, their files in their Debian
// places, lintian's verdict, and (where a test may install packages) dpkg -i, the installed
// programs, and dpkg --purge.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

namespace fs = std::filesystem;

namespace {

using packaging::ExpectedFiles;
using packaging::InstalledLayout;
using packaging::RunSim;
using packaging::RunTool;
using packaging::Screen;
using testsupport::Visible;

// The two packages: the machine's (amd64, preset `package`) and the target's (i386, preset
// `package-i386`), each from its own build tree.
struct Package {
  const char* name;
  std::string buildDir;
  std::string architecture;  // Debian's name
  std::string machine;       // readelf's name for what its programs run on
};

const Package kPackages[] = {
    {"amd64", PACKAGE_BUILD_DIR, "amd64", "Advanced Micro Devices X86-64"},
    {"i386", PACKAGE_I386_BUILD_DIR, "i386", "Intel 80386"},
};

// In test names and messages.
void PrintTo(const Package& package, std::ostream* out) { *out << package.name; }

// The emulator's private library folder, under the package architecture's multiarch folder.
std::string MultiarchLibdir(const std::string& architecture) {
  std::string multiarch =
      RunTool("dpkg-architecture", {"-a" + architecture, "-qDEB_HOST_MULTIARCH"}).out;
  return "lib/" + multiarch.substr(0, multiarch.find('\n')) + "/lcdtext-sim";
}

class Deb : public ::testing::TestWithParam<Package> {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(GetParam().buildDir)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
    ASSERT_FALSE(deb_.empty()) << "no .deb in " << GetParam().buildDir;
  }

  std::string Field(const std::string& name) {
    auto result = RunTool("dpkg-deb", {"--field", deb_, name});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out.substr(0, result.out.find_last_not_of('\n') + 1);
  }

  // The package's programs and the emulator library, as packaged paths.
  std::vector<std::string> ElfFiles() const {
    return {"/usr/sbin/lcdtext", "/usr/sbin/miiprobe", "/usr/bin/lcdtext-sim",
            "/usr/" + MultiarchLibdir(GetParam().architecture) + "/libpanelemu.so"};
  }

  std::string deb_;
};

TEST_P(Deb, ControlFieldsNameThePackageAndItsMaintainer) {
  const std::map<std::string, std::string> kFields = {
      {"Package", "lcdtext"},
      {"Version", PACKAGE_VERSION},
      {"Architecture", GetParam().architecture},
      {"Section", "admin"},
      {"Priority", "optional"},
  };
  for (const auto& [name, value] : kFields)
    EXPECT_EQ(Field(name), value) << name;
  std::string maintainer = Field("Maintainer");  // "Name <address>"
  size_t open = maintainer.find(" <");
  EXPECT_TRUE(open != std::string::npos && open > 0 && maintainer.back() == '>' &&
              maintainer.find('@', open) != std::string::npos)
      << maintainer;
}

// Everything in the package needs the C library alone, the simulator and its library too.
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

  packaging::TempDir unpacked;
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

// An i386 package whose programs were built without -m32 would install and fail to run.
TEST_P(Deb, HoldsProgramsForItsArchitecture) {
  packaging::TempDir unpacked;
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

// Programs, and the example scripts that can be run as they are.
bool Executable(const std::string& packagedPath) {
  if (packagedPath.find("/bin/") != std::string::npos) return true;
  if (packagedPath.find("/sbin/") != std::string::npos) return true;
  size_t examples = packagedPath.find("/examples/");
  if (examples == std::string::npos) return false;
  fs::path source = fs::path(SOURCE_DIR) / packagedPath.substr(examples + 1);
  return (fs::status(source).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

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
    EXPECT_EQ(line.substr(0, 10), Executable(path) ? "-rwxr-xr-x" : "-rw-r--r--");
    files.insert(path);
  }
  EXPECT_EQ(files,
            ExpectedFiles(InstalledLayout("/usr", MultiarchLibdir(GetParam().architecture)), true));
}

TEST_P(Deb, LintianFindsNoErrorsOrWarnings) {
  auto result = RunTool("lintian", {"--allow-root", "--fail-on", "error,warning", deb_});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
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
  options.argv = {packaging::FindTool("dpkg")};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.env = {{"DPKG_FRONTEND_LOCKED", "1"}};
  options.stdinPath = "/dev/null";
  options.timeoutSeconds = 300;
  return testsupport::Run(options);
}

// dpkg -i changes the machine: it runs wherever it can, as root, but never where systemd runs
// as PID 1, since it would start the service there on the real ports, and never over an
// lcdtext that is installed on the machine for real. The i386 package installs here as on
// any amd64 system with the i386 architecture added: on the i386 C library.
class InstalledDeb : public Deb {
 protected:
  void SetUp() override {
    Deb::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
    if (fs::exists("/run/systemd/system"))
      GTEST_SKIP() << "systemd runs as PID 1 here and would start the service on the real ports";
    lock_ = std::make_unique<DpkgLock>();
    ASSERT_TRUE(lock_->held()) << "/var/lib/dpkg/lock-frontend: " << std::strerror(errno);
    if (RunTool("dpkg-query", {"--show", "lcdtext"}).status == 0)
      GTEST_SKIP() << "lcdtext is installed on this machine already; it is left alone";
    auto install = Dpkg({"--install", deb_});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    installed_ = true;
  }
  void TearDown() override {
    if (!installed_) return;
    auto purge = Dpkg({"--purge", "lcdtext"});
    EXPECT_EQ(purge.status, 0) << purge.out << purge.err;
    for (const char* path : {"/usr/sbin/lcdtext", "/usr/lib/systemd/system/lcdtext.service",
                             "/etc/systemd/system/multi-user.target.wants/lcdtext.service",
                             "/etc/systemd/system/sockets.target.wants/lcdtext.socket"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " left after purge";
  }

  std::unique_ptr<DpkgLock> lock_;  // released after the purge
  bool installed_ = false;
};

TEST_P(InstalledDeb, ProgramsRunFromTheirInstalledPlaces) {
  auto sim =
      RunSim("/usr/bin/lcdtext-sim", {"--fast", "--screen"}, "1:1:from the package\n0:1:screen\n");
  EXPECT_EQ(sim.status, 0) << Visible(sim.err);
  EXPECT_EQ(Visible(sim.out), Visible(Screen("from the package", "")));

  testsupport::RunOptions probe;
  probe.argv = {"/usr/sbin/miiprobe", "nosuchif0"};
  auto result = testsupport::Run(probe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "SIOCGMIIPHY on nosuchif0 failed: No such device\n");
}

// Started at boot: both units enabled; the pipe's group exists for the socket unit to use.
TEST_P(InstalledDeb, EnablesTheServiceAndCreatesGroupLcd) {
  EXPECT_TRUE(fs::is_symlink("/etc/systemd/system/multi-user.target.wants/lcdtext.service"));
  EXPECT_TRUE(fs::is_symlink("/etc/systemd/system/sockets.target.wants/lcdtext.socket"));
  EXPECT_EQ(RunTool("getent", {"group", "lcd"}).status, 0);
  auto verify =
      RunTool("systemd-analyze", {"verify", "--man=no", "lcdtext.socket", "lcdtext.service"});
  EXPECT_EQ(verify.status, 0);
  EXPECT_EQ(verify.out + verify.err, "");
}

std::string PackageName(const ::testing::TestParamInfo<Package>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Packages, Deb, ::testing::ValuesIn(kPackages), PackageName);
INSTANTIATE_TEST_SUITE_P(Packages, InstalledDeb, ::testing::ValuesIn(kPackages), PackageName);

}  // namespace
