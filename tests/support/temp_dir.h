#pragma once

#include <string>

namespace testsupport {

// A fresh folder of the test's own below the system's temporary folder, removed with
// everything in it at exit.
class TempDir {
 public:
  // Who may enter it: its owner alone (mode 0700, below TMPDIR, or /tmp), or every user (mode
  // 0755, below /tmp whatever TMPDIR names, which may be a folder of the user's own), for a
  // test that runs a program as another user.
  enum class Reach { kOwner, kEveryUser };

  explicit TempDir(Reach reach = Reach::kOwner);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // "" when none could be made

  // Removes everything in the folder and keeps the folder: for the next case of a table.
  void Empty() const;

 private:
  std::string path_;
};

}  // namespace testsupport
