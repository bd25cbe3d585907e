// The Debian mirrors that the appliance's system is made from: those this machine's apt uses,
// for any release the machine runs and in either form of apt's sources. A fault shows as an
// image that cannot be made on a machine of another release ("no Debian mirror"), a suite of
// the machine's own release in the image's sources, or another vendor's archive among them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An archive that apt's sources name and whose lists apt has fetched.
struct Archive {
  std::string host;  // and path, as apt's list files name them: "mirror.example/debian"
  std::vector<std::string> suites;
  std::string origin, label;  // of its Release file
};

// A machine's apt: its sources in one form, and the lists apt fetched for them.
struct Case {
  const char* name;
  const char* sourcesFile;  // below etc/: "sources.list.d/debian.sources", "sources.list"
  std::string sources;
  std::vector<Archive> archives;
  std::string suite;     // asked for
  std::string expected;  // the lines printed, or the message
  int status;
};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// apt's name for a file of the lists: the URI without its scheme, '/' made '_'.
std::string ListFile(std::string uri) {
  for (char& c : uri)
    if (c == '/') c = '_';
  return uri;
}

// A folder with an apt configuration of its own: nothing of this machine's apt is read.
class AptOfItsOwn {
 public:
  explicit AptOfItsOwn(const Case& c) : root_(folder_.path()) {
    Write(root_ / "etc" / c.sourcesFile, c.sources);
    fs::create_directories(root_ / "etc/sources.list.d");
    fs::create_directories(root_ / "etc/apt.conf.d");
    for (const Archive& archive : c.archives) {
      for (const std::string& suite : archive.suites) {
        std::string dists = ListFile(archive.host + "/dists/" + suite);
        Write(root_ / "lists" / (dists + "_Release"),
              "Origin: " + archive.origin + "\nLabel: " + archive.label + "\nCodename: " + suite +
                  "\nArchitectures: amd64 i386\nComponents: main\n");
        for (const char* architecture : {"amd64", "i386"})
          Write(root_ / "lists" / (dists + "_main_binary-" + architecture + "_Packages"), "");
      }
    }
    const fs::path etc = root_ / "etc";
    Write(root_ / "apt.conf", "Dir::Etc \"" + etc.string() +
                                  "\";\nDir::Etc::Parts \"apt.conf.d\";\n"
                                  "Dir::Etc::SourceList \"sources.list\";\n"
                                  "Dir::Etc::SourceParts \"sources.list.d\";\n"
                                  "Dir::State::Lists \"" +
                                  (root_ / "lists").string() +
                                  "\";\nAPT::Architectures { \"amd64\"; \"i386\"; };\n");
  }
  std::string config() const { return (root_ / "apt.conf").string(); }

 private:
  testsupport::TempDir folder_;  // the test's own, removed with all in it
  fs::path root_;
};

const Archive kOtherVendor{"packages.example/apt", {"nodistro"}, "Example", "Example"};

TEST(DebianSources, ComeFromTheMirrorsAptUsesForAnyReleaseInEitherForm) {
  const std::vector<Case> cases = {
      {"a Debian 13 machine, deb822 sources, another vendor's archive beside Debian's",
       "sources.list.d/debian.sources",
       "Types: deb\nURIs: http://mirror.example/debian\nSuites: trixie trixie-updates\n"
       "Components: main\n\n"
       "Types: deb\nURIs: http://security.example/debian-security\nSuites: trixie-security\n"
       "Components: main\n\n"
       "Types: deb\nURIs: http://packages.example/apt\nSuites: nodistro\nComponents: main\n",
       {{"mirror.example/debian", {"trixie", "trixie-updates"}, "Debian", "Debian"},
        {"security.example/debian-security", {"trixie-security"}, "Debian", "Debian-Security"},
        kOtherVendor},
       "bookworm",
       "deb http://mirror.example/debian/ bookworm main\n"
       "deb http://mirror.example/debian/ bookworm-updates main\n"
       "deb http://security.example/debian-security/ bookworm-security main\n",
       0},
      {"a Debian 12 machine, one-line sources, asked for Debian 13",
       "sources.list",
       "deb http://ftp.example/debian bookworm main\n"
       "deb http://ftp.example/debian bookworm-updates main\n"
       "deb http://ftp.example/debian-security bookworm-security main\n",
       {{"ftp.example/debian", {"bookworm", "bookworm-updates"}, "Debian", "Debian"},
        {"ftp.example/debian-security", {"bookworm-security"}, "Debian", "Debian-Security"}},
       "trixie",
       "deb http://ftp.example/debian-security/ trixie-security main\n"
       "deb http://ftp.example/debian/ trixie main\n"
       "deb http://ftp.example/debian/ trixie-updates main\n",
       0},
      {"no Debian archive at all",
       "sources.list",
       "deb http://packages.example/apt nodistro main\n",
       {kOtherVendor},
       "bookworm",
       "no Debian mirror in apt's sources",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AptOfItsOwn apt(c);
    testsupport::RunOptions run;
    run.argv = {APPLIANCE_SOURCE_DIR "/debian-sources.sh", c.suite};
    run.env = {{"APT_CONFIG", apt.config()}};
    auto result = testsupport::Run(run);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.out, c.expected);
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    }
  }
}

}  // namespace
