// A folder of a test's own. Fault guarded against: a test that runs a program as another user
// on files in its folder, under a TMPDIR of the user's own (mode 0700, as a home is), which
// that user cannot enter: the program is refused its files for a reason the test never meant
// (and a folder made at a fixed place in /tmp ignores TMPDIR). A failure names the folder.
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

mode_t Mode(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// TMPDIR names a folder of the test's own while it lives, and what it named before afterwards.
class PrivateTmpdir : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmpdir_.path().empty());
    const char* before = getenv("TMPDIR");
    had_ = before != nullptr;
    if (had_) before_ = before;
    ASSERT_EQ(setenv("TMPDIR", tmpdir_.path().c_str(), 1), 0);
  }
  void TearDown() override {
    if (had_) {
      setenv("TMPDIR", before_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  TempDir tmpdir_;

 private:
  bool had_ = false;
  std::string before_;
};

TEST_F(PrivateTmpdir, AFolderIsItsOwnersBelowTmpdirOrEveryUsersBelowTmp) {
  struct Case {
    const char* what;
    TempDir::Reach reach;
    std::string parent;
    mode_t mode;
  };
  const Case cases[] = {
      {"its owner's", TempDir::Reach::kOwner, tmpdir_.path(), 0700},
      {"every user's", TempDir::Reach::kEveryUser, "/tmp", 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path;
    {
      TempDir folder(c.reach);
      path = folder.path();
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(fs::path(path).parent_path(), fs::path(c.parent)) << path;
      EXPECT_EQ(Mode(path), c.mode) << path;
      fs::create_directory(path + "/inner");
      std::ofstream(path + "/inner/file") << "contents\n";
      folder.Empty();
      EXPECT_TRUE(fs::is_empty(path)) << path;
      EXPECT_EQ(Mode(path), c.mode) << "emptied, the folder stays as it was made: " << path;
      std::ofstream(path + "/file") << "contents\n";
    }
    EXPECT_FALSE(fs::exists(path)) << "left behind: " << path;
  }
}

}  // namespace
}  // namespace testsupport
