// `cmake --install` into a temporary DESTDIR: every file in its place and nothing more (no
// test-only library), and the installed programs run from there as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "layout.h"
#include "screen.h"
#include "temp_dir.h"

namespace {

using packaging::ExpectedFiles;
using packaging::FilesBelow;
using packaging::InstalledLayout;
using packaging::Layout;
using packaging::Part;
using packaging::RunSimAt;
using packaging::RunTool;
using testsupport::Screen;
using testsupport::Visible;

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    destdir_ = new testsupport::TempDir;
    testsupport::RunOptions install;
    install.argv = {CMAKE_COMMAND, "--install", BUILD_DIR};
    install.env = {{"DESTDIR", destdir_->path()}};
    installed_ = new testsupport::RunResult(testsupport::Run(install));
  }
  static void TearDownTestSuite() {
    delete installed_;
    delete destdir_;
  }
  void SetUp() override {
    ASSERT_FALSE(destdir_->path().empty());
    ASSERT_EQ(installed_->status, 0) << installed_->out << installed_->err;
  }

  // The installation as seen below DESTDIR.
  static Layout Here() { return InstalledLayout(destdir_->path() + INSTALL_PREFIX, SIM_PKGLIBDIR); }

  static testsupport::TempDir* destdir_;
  static testsupport::RunResult* installed_;
};

testsupport::TempDir* Installed::destdir_ = nullptr;
testsupport::RunResult* Installed::installed_ = nullptr;

TEST_F(Installed, HoldsEveryFileInItsPlaceAndNothingElse) {
  // Where the installation would be below the prefix itself, without DESTDIR.
  EXPECT_EQ(FilesBelow(destdir_->path()),
            ExpectedFiles(InstalledLayout(INSTALL_PREFIX, SIM_PKGLIBDIR)));
}

// Each part alone, as its package installs it: the simulator's part runs lcdtext on the
// emulated panel with nothing of the appliance's part beside it.
TEST(InstalledPart, EachHoldsItsOwnFilesAndTheSimulatorsRunsAlone) {
  for (Part part : packaging::kParts) {
    SCOPED_TRACE(packaging::PackageName(part));
    testsupport::TempDir destdir;
    testsupport::RunOptions install;
    install.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--component",
                    part == Part::kAppliance ? "appliance" : "sim"};
    install.env = {{"DESTDIR", destdir.path()}};
    auto installed = testsupport::Run(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(FilesBelow(destdir.path()),
              ExpectedFiles(InstalledLayout(INSTALL_PREFIX, SIM_PKGLIBDIR), part, false));
    if (part != Part::kSim) continue;
    Layout here = InstalledLayout(destdir.path() + INSTALL_PREFIX, SIM_PKGLIBDIR);
    auto result = RunSimAt(here.bindir + "/lcdtext-sim", {"--fast", "--screen"},
                           "1:1:the simulator\n1:2:alone\n0:1:screen\n");
    EXPECT_EQ(result.status, 0) << Visible(result.err);
    EXPECT_EQ(Visible(result.out), Visible(Screen("the simulator", "alone")));
  }
}

// The page a user finds with man(1) in an installation's manual folder: its text, or "" when
// man finds none of that name.
std::string ManPage(const std::string& mandir, const std::string& name) {
  testsupport::RunOptions man;
  man.argv = {testsupport::FindOnPath("man"), "-M", mandir, "-P", "cat", name};
  man.env = {{"MANWIDTH", "200"}, {"LC_ALL", "C.UTF-8"}};
  man.stdinPath = "/dev/null";
  auto found = testsupport::Run(man);
  return found.status == 0 ? found.out : "";
}

// Fault guarded against: the feed is described only in lcdtext(8), which the appliance's part
// alone holds, so with only the simulator's part installed man finds no word of it; and a
// page that both parts held would keep their packages from being installed together. A
// failure names the page man does not find, or the file that is in both.
TEST(InstalledPart, EachDescribesTheFeedInAPageOfItsOwn) {
  struct PartPage {
    Part part;
    const char* component;
    const char* page;  // the page that describes the feed
  };
  const PartPage kPartPages[] = {{Part::kAppliance, "appliance", "lcdtext"},
                                 {Part::kSim, "sim", "lcdtext-feed"}};
  std::set<std::string> installedBefore;  // by the parts before
  for (const PartPage& part : kPartPages) {
    SCOPED_TRACE(part.component);
    testsupport::TempDir destdir;
    testsupport::RunOptions install;
    install.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--component", part.component};
    install.env = {{"DESTDIR", destdir.path()}};
    auto installed = testsupport::Run(install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    for (const std::string& file : FilesBelow(destdir.path()))
      EXPECT_TRUE(installedBefore.insert(file).second) << file << " is in both parts";

    std::string mandir = InstalledLayout(destdir.path() + INSTALL_PREFIX, SIM_PKGLIBDIR).mandir;
    std::string page = ManPage(mandir, part.page);
    ASSERT_NE(page, "") << "man finds no " << part.page << " in " << mandir;
    for (const char* words : {"screen:row:text", "0:N:lock", "Locks the panel on screen N",
                              "printf '1:1:Outside 21\\337C\\n0:1:screen\\n'"})
      EXPECT_NE(page.find(words), std::string::npos) << "no \"" << words << "\" in:\n" << page;
  }
}

// The build tree's program and library folders are the installation's: lcdtext-sim finds
// lcdtext and its library in both by the same relative paths, and a test program or a test
// library there would be one a user runs by mistake or one that only seems to ship.
TEST_F(Installed, BuildTreeHoldsWhatTheInstallationHoldsInItsFolders) {
  const std::string prefix = destdir_->path() + INSTALL_PREFIX;
  const std::string libdir = std::filesystem::path(SIM_PKGLIBDIR).parent_path().string();
  for (const std::string& dir :
       {std::string(INSTALL_BINDIR), std::string(INSTALL_SBINDIR), std::string(SIM_PKGLIBDIR)}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(FilesBelow(std::string(BUILD_DIR) + "/" + dir), FilesBelow(prefix + "/" + dir));
  }
  for (const std::string& file : FilesBelow(std::string(BUILD_DIR) + "/" + libdir))
    EXPECT_TRUE(std::filesystem::exists(prefix + "/" + libdir + file))
        << libdir << file << " is in the build tree but not installed";
}

TEST_F(Installed, SimRunsTheInstalledLcdtextOnTheEmulatedPanel) {
  auto result = RunSimAt(Here().bindir + "/lcdtext-sim", {"--fast", "--screen"},
                         "1:1:installed\n1:2:under DESTDIR\n0:1:screen\n");
  EXPECT_EQ(result.status, 0) << Visible(result.err);
  EXPECT_EQ(Visible(result.out), Visible(Screen("installed", "under DESTDIR")));
  EXPECT_EQ(result.err, "");
}

TEST_F(Installed, MiiprobeReportsAnInterfaceThatDoesNotExist) {
  testsupport::RunOptions probe;
  probe.argv = {Here().sbindir + "/miiprobe", "nosuchif0"};
  auto result = testsupport::Run(probe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "SIOCGMIIPHY on nosuchif0 failed: No such device\n");
}

TEST_F(Installed, ManPagesAreTheSourcesCompressed) {
  const std::string source = std::string(SOURCE_DIR) + "/";
  const std::pair<std::string, std::string> kPages[] = {
      {source + "lcdtext/lcdtext.8", "/man8/lcdtext.8.gz"},
      {source + "miiprobe/miiprobe.8", "/man8/miiprobe.8.gz"},
      {source + "sim/lcdtext-sim.1", "/man1/lcdtext-sim.1.gz"},
      {FEED_PAGE, "/man5/lcdtext-feed.5.gz"},  // made by the build
  };
  for (const auto& [page, installed] : kPages) {
    SCOPED_TRACE(installed);
    auto unpacked = RunTool("gzip", {"-dc", Here().mandir + installed});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_TRUE(unpacked.out == testsupport::FileContents(page));
  }
}

TEST_F(Installed, ServicesRunTheInstalledPrograms) {
  const std::string prefix = std::string(INSTALL_PREFIX) + "/";
  std::string unit = testsupport::FileContents(Here().unitdir + "/lcdtext.service");
  std::string execStart = "\nExecStart=" + prefix + INSTALL_SBINDIR + "/lcdtext\n";
  EXPECT_NE(unit.find(execStart), std::string::npos) << unit;

  std::string status = testsupport::FileContents(Here().unitdir + "/lcdtext-status.service");
  for (const std::string& line :
       {"\nExecStart=/bin/sh -c 'exec " + prefix + INSTALL_LIBEXECDIR +
            "/lcdtext/status-feed > /run/lcdtext.feed'\n",
        "\nEnvironment=MIIPROBE=" + prefix + INSTALL_SBINDIR + "/miiprobe\n"})
    EXPECT_NE(status.find(line), std::string::npos) << line << " not in:\n" << status;
  // The script is the example status feed, as it is.
  EXPECT_EQ(testsupport::FileContents(Here().libexecdir + "/status-feed"),
            testsupport::FileContents(std::string(SOURCE_DIR) + "/examples/status-feed.sh"));
}

}  // namespace
