// Packages that do not depend on who builds them. Each package is built twice, with no
// SOURCE_DATE_EPOCH set by the caller: by the suite from this checkout under umask 022 in UTC
// (fixture `deb`), and from a copy of the checkout at another path under umask 027 at UTC+5:45
// (with `deb`, fixture `deb_twice`). A package that takes anything from its build (the time of the
// run, a folder's path in a program's build ID, a mode from the umask, the builder's user) differs
// from its twin, and the cases below say where; its folders closed to others would keep a service's
// user out of them (/usr/libexec/lcdtext: the status feed).
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using packaging::Part;
using packaging::RunTool;
using testsupport::FileContents;
using testsupport::Lines;

struct Built {
  std::string name;  // in test names
  Part part;
  std::string architecture;
  std::string dir;      // the build folder that holds the .deb
  std::string twinDir;  // the other build's folder, of the same sources
};

std::vector<Built> AllBuilds() {
  struct Tree {
    const char* architecture;
    std::string here, elsewhere;
  };
  const Tree kTrees[] = {{"amd64", PACKAGE_BUILD_DIR, PACKAGE_ELSEWHERE_BUILD_DIR},
                         {"i386", PACKAGE_I386_BUILD_DIR, PACKAGE_I386_ELSEWHERE_BUILD_DIR}};
  std::vector<Built> builds;
  for (const Tree& tree : kTrees) {
    for (Part part : packaging::kParts) {
      std::string name =
          std::string(part == Part::kAppliance ? "lcdtext_" : "lcdtext_sim_") + tree.architecture;
      builds.push_back({name, part, tree.architecture, tree.here, tree.elsewhere});
      builds.push_back({name + "_elsewhere", part, tree.architecture, tree.elsewhere, tree.here});
    }
  }
  return builds;
}

// The builds from this checkout alone: each one's twin is the one built elsewhere.
std::vector<Built> BuildsHere() {
  std::vector<Built> here;
  for (const Built& built : AllBuilds())
    if (!built.name.ends_with("_elsewhere")) here.push_back(built);
  return here;
}

void PrintTo(const Built& built, std::ostream* out) { *out << built.name; }
std::string TestName(const ::testing::TestParamInfo<Built>& info) { return info.param.name; }

std::string DebIn(const std::string& dir, const Built& built) {
  return dir + "/" + packaging::PackageName(built.part) + "_" PACKAGE_VERSION "_" +
         built.architecture + ".deb";
}

// One member of the .deb's outer ar archive, as its 60-byte header gives it.
struct ArMember {
  std::string name, date, owner, group, mode;
};

std::string Field(const std::string& header, size_t at, size_t size) {
  std::string field = header.substr(at, size);
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

// The members' headers, or none if the file is not an ar archive.
std::vector<ArMember> ArMembers(const std::string& deb) {
  const std::string bytes = FileContents(deb);
  std::vector<ArMember> members;
  if (bytes.rfind("!<arch>\n", 0) != 0) return members;
  for (size_t at = 8; at + 60 <= bytes.size();) {
    std::string header = bytes.substr(at, 60);
    if (header.substr(58, 2) != "`\n") break;
    members.push_back({Field(header, 0, 16), Field(header, 16, 12), Field(header, 28, 6),
                       Field(header, 34, 6), Field(header, 40, 8)});
    size_t size = std::stoul(Field(header, 48, 10));
    at += 60 + size + size % 2;
  }
  return members;
}

// An entry of a tar archive as GNU tar lists it, its date in UTC.
struct TarEntry {
  std::string mode, owner, date, path;
};

// The entries of the package's control archive (control) or of its files (data).
std::vector<TarEntry> TarEntries(const std::string& deb, bool control) {
  auto tar = RunTool("dpkg-deb", {control ? "--ctrl-tarfile" : "--fsys-tarfile", deb});
  EXPECT_EQ(tar.status, 0) << tar.err;
  auto listing =
      RunTool("tar", {"--list", "--verbose", "--full-time", "--utc", "--file", "-"}, tar.out);
  EXPECT_EQ(listing.status, 0) << listing.err;
  std::vector<TarEntry> entries;
  for (const std::string& line : Lines(listing.out)) {
    std::istringstream fields(line);
    TarEntry entry;
    std::string size, day, time;
    fields >> entry.mode >> entry.owner >> size >> day >> time >> entry.path;
    entry.date = day + " " + time;
    entries.push_back(entry);
  }
  return entries;
}

// What of a package can differ, each as text, for a failure to show what differs.
std::vector<std::pair<std::string, std::string>> Aspects(const std::string& deb) {
  std::vector<std::pair<std::string, std::string>> aspects;
  std::string headers;
  for (const ArMember& m : ArMembers(deb))
    headers +=
        m.name + " date " + m.date + " owner " + m.owner + ":" + m.group + " mode " + m.mode + "\n";
  aspects.emplace_back("the .deb's ar headers", headers);
  for (bool control : {true, false}) {
    std::string listing;
    for (const TarEntry& e : TarEntries(deb, control))
      listing += e.mode + " " + e.owner + " " + e.date + " " + e.path + "\n";
    aspects.emplace_back(control ? "control.tar's entries" : "data.tar's entries", listing);
  }
  for (const char* member : {"control", "md5sums"}) {
    auto shown = RunTool("dpkg-deb", {"--info", deb, member});
    aspects.emplace_back(member, shown.out);
  }
  return aspects;
}

// The lines of one text that the other lacks, each marked with the side it is on.
std::string LineDifference(const std::string& ours, const std::string& theirs) {
  std::vector<std::string> a = Lines(ours), b = Lines(theirs);
  std::set<std::string> inA(a.begin(), a.end()), inB(b.begin(), b.end());
  std::string text;
  for (const std::string& line : a)
    if (!inB.count(line)) text += "  here:      " + line + "\n";
  for (const std::string& line : b)
    if (!inA.count(line)) text += "  elsewhere: " + line + "\n";
  return text;
}

// The time every date in the packages must be: the last commit's when the sources are the top of a
// git checkout, else the date of the changelog's latest entry.
std::int64_t SourceDate() {
  auto top = RunTool("git", {"-C", SOURCE_DIR, "rev-parse", "--show-toplevel"});
  if (top.status == 0 && fs::equivalent(Lines(top.out).at(0), SOURCE_DIR))
    return std::stoll(RunTool("git", {"-C", SOURCE_DIR, "log", "-1", "--format=%ct"}).out);
  auto changelog =
      RunTool("dpkg-parsechangelog",
              {"--file", PACKAGE_BUILD_DIR "/packaging/changelog", "--show-field", "Timestamp"});
  return std::stoll(changelog.out);
}

// As GNU tar's --full-time --utc shows a date.
std::string Utc(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

class Package : public ::testing::TestWithParam<Built> {
 protected:
  void SetUp() override {
    deb_ = DebIn(GetParam().dir, GetParam());
    ASSERT_TRUE(fs::exists(deb_)) << "no " << deb_;
  }
  std::string deb_;
};

using TwoBuilds = Package;

TEST_P(TwoBuilds, GiveTheSameBytes) {
  const std::string twin = DebIn(GetParam().twinDir, GetParam());
  ASSERT_TRUE(fs::exists(twin)) << "no " << twin;
  if (FileContents(deb_) == FileContents(twin)) return;
  std::string differences;
  auto here = Aspects(deb_), elsewhere = Aspects(twin);
  for (size_t i = 0; i < here.size(); ++i) {
    std::string difference = LineDifference(here[i].second, elsewhere[i].second);
    if (!difference.empty()) differences += here[i].first + ":\n" + difference;
  }
  ADD_FAILURE() << deb_ << " and " << twin << " differ; in\n"
                << (differences.empty() ? "  (the compressed archives alone)\n" : differences);
}

// Folders 0755, files 0644, programs and scripts 0755, as Debian wants them; everything owned by
// root, in the archives and in the .deb's own headers, as dpkg-deb writes them.
TEST_P(Package, HasDebiansModesAndRootAsTheOwnerOfEverything) {
  std::vector<std::string> names;
  for (const ArMember& member : ArMembers(deb_)) {
    SCOPED_TRACE(member.name);
    names.push_back(member.name);
    EXPECT_EQ(member.owner + ":" + member.group, "0:0");
    EXPECT_EQ(member.mode, "100644");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"debian-binary", "control.tar.gz", "data.tar.gz"}));

  for (const TarEntry& entry : TarEntries(deb_, false)) {
    SCOPED_TRACE(entry.path);
    EXPECT_EQ(entry.owner, "root/root");
    std::string path = entry.path.substr(1);  // "./usr/..." as "/usr/..."
    if (entry.mode[0] == 'd')
      EXPECT_EQ(entry.mode, "drwxr-xr-x");
    else
      EXPECT_EQ(entry.mode, packaging::Executable(path) ? "-rwxr-xr-x" : "-rw-r--r--");
  }
  const std::set<std::string> kScripts = {"./postinst", "./prerm", "./postrm"};
  for (const TarEntry& entry : TarEntries(deb_, true)) {
    SCOPED_TRACE(entry.path);
    EXPECT_EQ(entry.owner, "root/root");
    EXPECT_EQ(entry.mode, kScripts.count(entry.path) ? "-rwxr-xr-x" : "-rw-r--r--");
  }
}

// Every date in the package is the sources' own, not the build's.
TEST_P(Package, DatesEverythingWithTheCommitNotTheBuild) {
  const std::int64_t date = SourceDate();
  for (const ArMember& member : ArMembers(deb_))
    EXPECT_EQ(member.date, std::to_string(date)) << member.name;
  for (bool control : {true, false}) {
    for (const TarEntry& entry : TarEntries(deb_, control))
      EXPECT_EQ(entry.date, Utc(date)) << entry.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Packages, TwoBuilds, ::testing::ValuesIn(BuildsHere()), TestName);
INSTANTIATE_TEST_SUITE_P(Packages, Package, ::testing::ValuesIn(AllBuilds()), TestName);

// The date cpack is given for a tree where the caller gives none, as cpack reads it
// (packaging/CPackProjectConfig.cmake): the last commit's for the top of a checkout; for any
// other tree the date of the changelog's latest entry (here one written for the test); and
// whatever SOURCE_DATE_EPOCH the caller sets.
TEST(SourceDateEpoch, IsTheCommitsElseTheChangelogsUnlessTheCallerSetsOne) {
  testsupport::TempDir tarball;
  const std::string changelog = tarball.path() + "/changelog";
  std::ofstream(changelog) << "lcdtext (1.0.0-1) unstable; urgency=medium\n\n"
                              "  * A release.\n\n"
                              " -- Someone <someone@lcdtext.example>  Tue, 03 Mar 2026 "
                              "10:20:30 +0130\n";
  const std::string kChangelogDate = "1772527830";  // 2026-03-03 08:50:30 UTC
  auto top = RunTool("git", {"-C", SOURCE_DIR, "rev-parse", "--show-toplevel"});
  ASSERT_EQ(top.status, 0) << "the suite runs from a git checkout: " << top.err;
  const std::string commitDate =
      Lines(RunTool("git", {"-C", SOURCE_DIR, "log", "-1", "--format=%ct"}).out).at(0);

  struct Case {
    const char* what;
    std::string tree;
    const char* callers;  // SOURCE_DATE_EPOCH, or nullptr for none
    std::string date;
  };
  const Case kCases[] = {
      {"the top of a checkout", SOURCE_DIR, nullptr, commitDate},
      {"a folder inside a checkout", SOURCE_DIR "/packaging", nullptr, kChangelogDate},
      {"a tree that is no checkout", tarball.path(), nullptr, kChangelogDate},
      {"the caller's date", SOURCE_DIR, "1234567890", "1234567890"},
      {"an empty one is none", tarball.path(), "", kChangelogDate},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testsupport::RunOptions run;
    run.argv = {CMAKE_COMMAND,
                "-DTREE=" + c.tree,
                "-DCHANGELOG=" + changelog,
                "-DPACKAGING_DIR=" SOURCE_DIR "/packaging",
                "-P",
                SOURCE_DIR "/tests/packaging/print_source_date_epoch.cmake"};
    if (c.callers != nullptr)
      run.env = {{"SOURCE_DATE_EPOCH", c.callers}};
    else
      run.unsetEnv = {"SOURCE_DATE_EPOCH"};
    auto printed = testsupport::Run(run);
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, c.date + "\n") << printed.err;
  }
}

}  // namespace
